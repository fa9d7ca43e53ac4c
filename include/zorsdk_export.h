/* Export and import markers of zorsdk.dll. */
#ifndef ZORSDK_EXPORT_H
#define ZORSDK_EXPORT_H

#if !defined(_WIN32)
#define ZOR_EXPORT
#elif defined(ZOR_BUILDING_DLL)
#define ZOR_EXPORT __declspec(dllexport)
#elif defined(ZOR_STATIC)
#define ZOR_EXPORT
#else
#define ZOR_EXPORT __declspec(dllimport)
#endif

#endif
