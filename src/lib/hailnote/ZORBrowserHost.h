// The host side of the web-browser control in a message window: client site,
// in-place site and frame, document-host UI handler and the sink of the
// control's events, in one block per window.
//
// Threads: a block is made, used and freed only on its window's thread (a
// single-threaded OLE apartment). No part counts references: AddRef and
// Release answer 1, and the block lives exactly as long as the control is
// embedded.
#ifndef ZOR_HAILNOTE_ZORBROWSERHOST_H
#define ZOR_HAILNOTE_ZORBROWSERHOST_H

#include <windows.h>
#include <ole2.h>
#include <oleidl.h>
#include <exdisp.h>
#include <mshtmhst.h>

class ZORBrowserHost {
public:
    // Embeds the control in the window and attaches the block to it (the
    // window's user data): 0 success; -1 no memory for the block; -2 the
    // control's class object is unavailable; -3 the control cannot be
    // created; -4 a later step failed (the control is then unembedded).
    static int embed(HWND window);
    // Navigates the control to "about:blank", stops its events, detaches and
    // closes it, releases it and frees the block. Nothing for a window
    // without a block.
    static void unembed(HWND window);
    // The block attached to the window, or null.
    static ZORBrowserHost* of(HWND window);

    // The control (not a new reference).
    IOleObject* control() const { return browser; }
    // The parts as the control sees them (for tests).
    IOleClientSite* clientSite() { return &clientSitePart; }
    IOleInPlaceSite* inPlaceSite() { return &inPlaceSitePart; }
    IOleInPlaceFrame* inPlaceFrame() { return &inPlaceFramePart; }
    IDocHostUIHandler* uiHandler() { return &uiHandlerPart; }
    IDispatch* eventSink() { return &eventSinkPart; }

    ZORBrowserHost(const ZORBrowserHost&) = delete;
    ZORBrowserHost& operator=(const ZORBrowserHost&) = delete;

private:
    explicit ZORBrowserHost(HWND window);
    ~ZORBrowserHost() = default;

    // The interfaces that every part except the frame answers.
    HRESULT queryInterface(REFIID iid, void** object);
    // True when the dispatch object of an event is the control itself (the
    // top-level document), or when that cannot be told.
    bool isTopLevel(IDispatch* source);

    class ClientSite : public IOleClientSite {
    public:
        explicit ClientSite(ZORBrowserHost& host_) : host(host_) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
        HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override;
        HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
        HRESULT STDMETHODCALLTYPE OnShowWindow(WINBOOL) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    private:
        ZORBrowserHost& host;
    };

    class InPlaceSite : public IOleInPlaceSite {
    public:
        explicit InPlaceSite(ZORBrowserHost& host_) : host(host_) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
        HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(WINBOOL) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
        HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
        HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
        HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame,
                                                   IOleInPlaceUIWindow** document, LPRECT, LPRECT,
                                                   LPOLEINPLACEFRAMEINFO info) override;
        HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE OnUIDeactivate(WINBOOL) override { return S_OK; }
        HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
        HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT rect) override;

    private:
        ZORBrowserHost& host;
    };

    class InPlaceFrame : public IOleInPlaceFrame {
    public:
        explicit InPlaceFrame(ZORBrowserHost& host_) : host(host_) {}
        // The frame answers no interface.
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
        HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(WINBOOL) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override {
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override {
            return E_NOTIMPL;
        }
        HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
        HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
        HRESULT STDMETHODCALLTYPE EnableModeless(WINBOOL) override { return S_OK; }
        HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return E_NOTIMPL; }

    private:
        ZORBrowserHost& host;
    };

    class UIHandler : public IDocHostUIHandler {
    public:
        explicit UIHandler(ZORBrowserHost& host_) : host(host_) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        // No context menu is shown.
        HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* info) override;
        HRESULT STDMETHODCALLTYPE ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                         IOleInPlaceFrame*, IOleInPlaceUIWindow*) override {
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE HideUI() override { return S_OK; }
        HRESULT STDMETHODCALLTYPE UpdateUI() override { return S_OK; }
        HRESULT STDMETHODCALLTYPE EnableModeless(WINBOOL) override { return S_OK; }
        HRESULT STDMETHODCALLTYPE OnDocWindowActivate(WINBOOL) override { return S_OK; }
        HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(WINBOOL) override { return S_OK; }
        HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, WINBOOL) override {
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, const GUID*, DWORD) override {
            return S_FALSE;
        }
        HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR* key, DWORD) override;
        HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget*, IDropTarget** target) override;
        // Script in the page gets no external object.
        HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** external) override;
        HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD, LPWSTR, LPWSTR* translated) override;
        HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject*, IDataObject** filtered) override;

    private:
        ZORBrowserHost& host;
    };

    // The control's DWebBrowserEvents2. Invoke always answers S_OK.
    class EventSink : public IDispatch {
    public:
        explicit EventSink(ZORBrowserHost& host_) : host(host_) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
        HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override {
            return E_NOTIMPL;
        }
        HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
            return E_NOTIMPL;
        }
        HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters,
                                         VARIANT*, EXCEPINFO*, UINT*) override;

    private:
        void onBeforeNavigate(DISPPARAMS& parameters);
        void onNewWindow(DISPPARAMS& parameters);
        ZORBrowserHost& host;
    };

    IOleObject* browser;
    ClientSite clientSitePart;
    InPlaceSite inPlaceSitePart;
    InPlaceFrame inPlaceFramePart;
    HWND window;
    UIHandler uiHandlerPart;
    EventSink eventSinkPart;
    // The connection point the sink is advised to, and its cookie; null when
    // advising failed.
    IConnectionPoint* eventPoint;
    DWORD eventCookie;
};

#endif
