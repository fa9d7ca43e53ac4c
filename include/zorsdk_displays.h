/* The built-in message displays of zorsdk.dll: ready-made callback triples
 * for zorSetHailNoteHandler.
 *
 * - The console display prints each message as one line to the standard
 *   output stream. Its ready flag is shared by all instances: 0 until the
 *   first message was printed, 1 from then on. Any context may be passed.
 * - The window display shows each message's page in a window of its own. Its
 *   context is the one the library creates for an instance made with
 *   registerGraphicalHailNoteHandler set; a host cannot make one itself.
 *
 * The functions have C++ linkage. Besides GCC's decorated names they are
 * exported under the decoration of Microsoft's compiler, so that a host
 * built with either finds them by GetProcAddress under the names below; a C++
 * host built with the library's compiler can also call them directly. */
#ifndef ZORSDK_DISPLAYS_H
#define ZORSDK_DISPLAYS_H

#include "zorsdk_export.h"

#define ZOR_TEXT_DISPLAY_HANDLER_GCC_NAME "_Z30ZOR_TextDisplayHailNoteHandlerPvPKcS1_iS1_"
#define ZOR_TEXT_DISPLAY_HANDLER_MSVC_NAME "?ZOR_TextDisplayHailNoteHandler@@YAXPEAXPEBD1H1@Z"
#define ZOR_TEXT_DISPLAY_CLOSER_GCC_NAME "_Z29ZOR_TextDisplayHailNoteCloserPv"
#define ZOR_TEXT_DISPLAY_CLOSER_MSVC_NAME "?ZOR_TextDisplayHailNoteCloser@@YAXPEAX@Z"
#define ZOR_TEXT_DISPLAY_READY_GCC_NAME "_Z42ZOR_TextDisplayHailNoteReadyForNextHandlerPv"
#define ZOR_TEXT_DISPLAY_READY_MSVC_NAME "?ZOR_TextDisplayHailNoteReadyForNextHandler@@YAHPEAX@Z"
#define ZOR_GRAPHICAL_DISPLAY_HANDLER_GCC_NAME \
    "_Z44ZOR_GraphicalDisplayHailNoteHandlerWindowsV4PvPKcS1_iS1_"
#define ZOR_GRAPHICAL_DISPLAY_HANDLER_MSVC_NAME \
    "?ZOR_GraphicalDisplayHailNoteHandlerWindowsV4@@YAXPEAXPEBD1H1@Z"
#define ZOR_GRAPHICAL_DISPLAY_CLOSER_GCC_NAME "_Z43ZOR_GraphicalDisplayHailNoteCloserWindowsV4Pv"
#define ZOR_GRAPHICAL_DISPLAY_CLOSER_MSVC_NAME \
    "?ZOR_GraphicalDisplayHailNoteCloserWindowsV4@@YAXPEAX@Z"
#define ZOR_GRAPHICAL_DISPLAY_READY_GCC_NAME \
    "_Z59ZOR_GraphicalDisplayHailNoteGetReadyForNextHandlerWindowsV4Pv"
#define ZOR_GRAPHICAL_DISPLAY_READY_MSVC_NAME \
    "?ZOR_GraphicalDisplayHailNoteGetReadyForNextHandlerWindowsV4@@YAHPEAX@Z"

#ifdef __cplusplus

/* Console display. */
ZOR_EXPORT void ZOR_TextDisplayHailNoteHandler(void* arg, const char* width, const char* height,
                                               int position, const char* message);
ZOR_EXPORT void ZOR_TextDisplayHailNoteCloser(void* arg);
ZOR_EXPORT int ZOR_TextDisplayHailNoteReadyForNextHandler(void* arg);

/* Window display. The handler starts a window thread and returns at once;
 * the closer asks the open window to close; the ready function answers 1
 * while no window is open (0 for a null context). */
ZOR_EXPORT void ZOR_GraphicalDisplayHailNoteHandlerWindowsV4(void* context, const char* width,
                                                             const char* height, int position,
                                                             const char* message);
ZOR_EXPORT void ZOR_GraphicalDisplayHailNoteCloserWindowsV4(void* context);
ZOR_EXPORT int ZOR_GraphicalDisplayHailNoteGetReadyForNextHandlerWindowsV4(void* context);

#endif

#endif
