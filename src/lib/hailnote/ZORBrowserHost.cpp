/*
 * Embeds the web-browser control in a window and answers the calls it makes back to its container.
 * embed creates the control, stores the block in the window's user data, connects the site,
 * activates the control and then subscribes to its events; unembed undoes this. The parts handed
 * to the control are members of the block and reach its shared state through a reference. Events
 * arrive at the sink's Invoke, which checks top-level navigations, hands new-window addresses to
 * the default browser and announces finished documents.
 */
#include "hailnote/ZORBrowserHost.h"

#include <exdispid.h>
#include <shellapi.h>

#include <new>
#include <string>

#include "hailnote/ZORBrowserAddressRules.h"
#include "hailnote/ZORBrowserWindow.h"

namespace {

// Releases a COM interface pointer at the end of a scope.
template <typename T>
class ZORComRef {
public:
    ZORComRef() : p(nullptr) {}
    ~ZORComRef() {
        if (p != nullptr)
            p->Release();
    }
    ZORComRef(const ZORComRef&) = delete;
    ZORComRef& operator=(const ZORComRef&) = delete;
    // Both out functions expose the slot without releasing what it holds, so they are meant for a
    // reference that is still empty.
    T** out() { return &p; }
    void** outVoid() { return reinterpret_cast<void**>(&p); }
    T* operator->() const { return p; }
    T* get() const { return p; }

private:
    T* p;
};

// The text of an event argument that holds a BSTR directly or by reference
// to a variant; false for any other type.
bool bstrArgument(const VARIANT& argument, std::wstring& text) {
    const VARIANT* value = &argument;
    // Follows one level of reference only; a variant that again refers to a variant ends in the
    // false at the bottom.
    if (value->vt == (VT_BYREF | VT_VARIANT)) {
        if (value->pvarVal == nullptr)
            return false;
        value = value->pvarVal;
    }
    if (value->vt == VT_BSTR) {
        // A null BSTR stands for an empty text in COM, and building a std::wstring from a null
        // pointer would be undefined.
        text = value->bstrVal != nullptr ? std::wstring(value->bstrVal) : std::wstring();
        return true;
    }
    if (value->vt == (VT_BYREF | VT_BSTR) && value->pbstrVal != nullptr) {
        text = *value->pbstrVal != nullptr ? std::wstring(*value->pbstrVal) : std::wstring();
        return true;
    }
    return false;
}

// Sets an event's cancel argument when it has the type the control passes.
void setCancel(VARIANT& argument) {
    // An argument of another type is left alone, so the event then goes ahead uncancelled.
    if (argument.vt == (VT_BYREF | VT_BOOL) && argument.pboolVal != nullptr)
        *argument.pboolVal = VARIANT_TRUE;
}

}  // namespace

ZORBrowserHost::ZORBrowserHost(HWND window_)
    : browser(nullptr),
      clientSitePart(*this),
      inPlaceSitePart(*this),
      inPlaceFramePart(*this),
      window(window_),
      uiHandlerPart(*this),
      eventSinkPart(*this),
      eventPoint(nullptr),
      eventCookie(0) {}

ZORBrowserHost* ZORBrowserHost::of(HWND window) {
    // Null as long as the user data is 0, which is also what unembed writes back. Other code must
    // not use this slot of the window for its own data.
    return reinterpret_cast<ZORBrowserHost*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

int ZORBrowserHost::embed(HWND window) {
    ZORBrowserHost* host = new (std::nothrow) ZORBrowserHost(window);
    if (host == nullptr)
        return -1;
    IClassFactory* factory = nullptr;
    if (FAILED(::CoGetClassObject(CLSID_WebBrowser, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                  nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory))) ||
        factory == nullptr) {
        delete host;
        return -2;
    }
    IOleObject* control = nullptr;
    const HRESULT created =
        factory->CreateInstance(nullptr, IID_IOleObject, reinterpret_cast<void**>(&control));
    // The factory is needed for this one object only, and releasing it before the check covers
    // success and failure alike.
    factory->Release();
    if (FAILED(created) || control == nullptr) {
        delete host;
        return -3;
    }
    // From here the block owns the control's reference and the window knows the block, so later
    // failures go through unembed, which finds the block by the window. Earlier failures delete
    // the block directly.
    host->browser = control;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(host));

    // The site comes before activation, because the control asks it for the window and the frame
    // while it is being shown.
    if (FAILED(control->SetClientSite(host->clientSite()))) {
        unembed(window);
        return -4;
    }
    control->SetHostNames(L"My Host Name", nullptr);
    RECT client = {0, 0, 0, 0};
    ::GetClientRect(window, &client);
    // Marks the control as embedded in a container, then activates it in place over the whole
    // client area.
    if (FAILED(::OleSetContainedObject(control, TRUE)) ||
        FAILED(control->DoVerb(OLEIVERB_SHOW, nullptr, host->clientSite(), -1, window, &client))) {
        unembed(window);
        return -4;
    }
    {
        ZORComRef<IWebBrowser2> web;
        if (FAILED(control->QueryInterface(IID_IWebBrowser2, web.outVoid())) ||
            web.get() == nullptr) {
            unembed(window);
            return -4;
        }
        web->put_Silent(VARIANT_TRUE);  // no script-error dialogs
        web->put_Left(0);
        web->put_Top(0);
        web->put_Width(client.right - client.left);
        web->put_Height(client.bottom - client.top);
    }
    // Without the events the page still shows, only without title updates
    // and link hand-over.
    ZORComRef<IConnectionPointContainer> container;
    // A failure in any of these steps still returns 0; eventPoint then stays null and unembed
    // skips the unsubscribing.
    if (SUCCEEDED(control->QueryInterface(IID_IConnectionPointContainer, container.outVoid())) &&
        container.get() != nullptr) {
        IConnectionPoint* point = nullptr;
        if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point)) &&
            point != nullptr) {
            DWORD cookie = 0;
            if (SUCCEEDED(point->Advise(host->eventSink(), &cookie))) {
                // The reference from FindConnectionPoint is kept here instead of being released,
                // because Unadvise needs the same connection point and cookie later.
                host->eventPoint = point;
                host->eventCookie = cookie;
            } else {
                point->Release();
            }
        }
    }
    return 0;
}

void ZORBrowserHost::unembed(HWND window) {
    ZORBrowserHost* host = of(window);
    if (host == nullptr)
        return;
    // Done while the control and the block are still attached, so that of(window) still finds
    // them.
    ZORBrowserWindow::navigate(window, L"about:blank");
    // The control lets go of the block's parts before the block is freed.
    if (host->eventPoint != nullptr) {
        host->eventPoint->Unadvise(host->eventCookie);
        host->eventPoint->Release();
        host->eventPoint = nullptr;
    }
    if (host->browser != nullptr) {
        // Takes the site away before closing, and the window's user data is cleared only after the
        // control is released, so calls made during the close still find the block.
        host->browser->SetClientSite(nullptr);
        host->browser->Close(OLECLOSE_NOSAVE);
        host->browser->Release();
        host->browser = nullptr;
    }
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    // The parts ignore reference counts, so a pointer the control still held would dangle after
    // this; hence the unsubscribing and the removal of the site come first.
    delete host;
}

HRESULT ZORBrowserHost::queryInterface(REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    // IUnknown is answered with the client site whichever part was asked, so all parts that
    // forward here show one COM identity. The pointers are returned without AddRef because the
    // parts do not count.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite))
        *object = clientSite();
    else if (IsEqualIID(iid, IID_IOleInPlaceSite))
        *object = inPlaceSite();
    else if (IsEqualIID(iid, IID_IDocHostUIHandler))
        *object = uiHandler();
    else if (IsEqualIID(iid, DIID_DWebBrowserEvents2))
        *object = eventSink();
    else {
        *object = nullptr;
        // COM requires the out pointer to be null on failure, which the line above ensures.
        return E_NOINTERFACE;
    }
    return S_OK;
}

bool ZORBrowserHost::isTopLevel(IDispatch* source) {
    if (source == nullptr || browser == nullptr)
        return true;
    // COM guarantees a stable pointer only for IUnknown, so two interface pointers to the same
    // object may differ until both are asked for it. When the identity cannot be had the answer is
    // true, which makes onBeforeNavigate check the address.
    ZORComRef<IUnknown> sourceIdentity;
    ZORComRef<IUnknown> browserIdentity;
    if (FAILED(source->QueryInterface(IID_IUnknown, sourceIdentity.outVoid())) ||
        FAILED(browser->QueryInterface(IID_IUnknown, browserIdentity.outVoid())))
        return true;
    return sourceIdentity.get() == browserIdentity.get();
}

// ---- client site ---------------------------------------------------------

HRESULT ZORBrowserHost::ClientSite::QueryInterface(REFIID iid, void** object) {
    return host.queryInterface(iid, object);
}

HRESULT ZORBrowserHost::ClientSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
    if (moniker != nullptr)
        *moniker = nullptr;
    return E_NOTIMPL;
}

HRESULT ZORBrowserHost::ClientSite::GetContainer(IOleContainer** container) {
    if (container != nullptr)
        *container = nullptr;
    return E_NOINTERFACE;
}

// ---- in-place site -------------------------------------------------------

HRESULT ZORBrowserHost::InPlaceSite::QueryInterface(REFIID iid, void** object) {
    return host.queryInterface(iid, object);
}

// The window returned here is the one the control uses as the parent of its own window.
HRESULT ZORBrowserHost::InPlaceSite::GetWindow(HWND* window) {
    if (window == nullptr)
        return E_POINTER;
    *window = host.window;
    return S_OK;
}

HRESULT ZORBrowserHost::InPlaceSite::GetWindowContext(IOleInPlaceFrame** frame,
                                                      IOleInPlaceUIWindow** document, LPRECT,
                                                      LPRECT, LPOLEINPLACEFRAMEINFO info) {
    // The frame shares the message window with the site. The null document window tells the
    // control that frame and document window are the same.
    if (frame != nullptr)
        *frame = host.inPlaceFrame();
    if (document != nullptr)
        *document = nullptr;
    // The caller owns this structure; with no accelerator table the entry count has to be 0.
    if (info != nullptr) {
        info->fMDIApp = FALSE;
        info->hwndFrame = host.window;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
    }
    return S_OK;
}

HRESULT ZORBrowserHost::InPlaceSite::OnPosRectChange(LPCRECT rect) {
    // Grants the control the rectangle it asks for, using it as both position and clipping area.
    // Nothing happens once unembed has cleared the control.
    if (host.browser != nullptr && rect != nullptr) {
        ZORComRef<IOleInPlaceObject> inPlace;
        if (SUCCEEDED(host.browser->QueryInterface(IID_IOleInPlaceObject, inPlace.outVoid())) &&
            inPlace.get() != nullptr)
            inPlace->SetObjectRects(rect, rect);
    }
    return S_OK;
}

// ---- in-place frame ------------------------------------------------------

HRESULT ZORBrowserHost::InPlaceFrame::QueryInterface(REFIID, void** object) {
    // The control receives the frame through GetWindowContext, not by a query.
    if (object != nullptr)
        *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT ZORBrowserHost::InPlaceFrame::GetWindow(HWND* window) {
    if (window == nullptr)
        return E_POINTER;
    *window = host.window;
    return S_OK;
}

// ---- document-host UI handler --------------------------------------------

HRESULT ZORBrowserHost::UIHandler::QueryInterface(REFIID iid, void** object) {
    return host.queryInterface(iid, object);
}

HRESULT ZORBrowserHost::UIHandler::GetHostInfo(DOCHOSTUIINFO* info) {
    if (info == nullptr)
        return E_POINTER;
    // The flag removes the control's 3D border, so the page reaches the edges of the window.
    info->cbSize = sizeof(DOCHOSTUIINFO);
    info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
}

HRESULT ZORBrowserHost::UIHandler::GetOptionKeyPath(LPOLESTR* key, DWORD) {
    // With null and S_FALSE the control keeps to its default registry settings.
    if (key != nullptr)
        *key = nullptr;
    return S_FALSE;
}

HRESULT ZORBrowserHost::UIHandler::GetDropTarget(IDropTarget*, IDropTarget** target) {
    // S_FALSE leaves the control with its own drop target.
    if (target != nullptr)
        *target = nullptr;
    return S_FALSE;
}

HRESULT ZORBrowserHost::UIHandler::GetExternal(IDispatch** external) {
    if (external != nullptr)
        *external = nullptr;
    return S_FALSE;
}

HRESULT ZORBrowserHost::UIHandler::TranslateUrl(DWORD, LPWSTR, LPWSTR* translated) {
    // S_FALSE means the address was not changed; addresses are judged in the event sink instead.
    if (translated != nullptr)
        *translated = nullptr;
    return S_FALSE;
}

HRESULT ZORBrowserHost::UIHandler::FilterDataObject(IDataObject*, IDataObject** filtered) {
    // S_FALSE with null lets the control use its own data object unchanged.
    if (filtered != nullptr)
        *filtered = nullptr;
    return S_FALSE;
}

// ---- event sink ----------------------------------------------------------

HRESULT ZORBrowserHost::EventSink::QueryInterface(REFIID iid, void** object) {
    return host.queryInterface(iid, object);
}

// Ids without a case are ignored, and S_OK is returned even when a handler gave up on its
// arguments. The title message is posted, not sent, so the control does not wait inside its event
// for the windows to react.
HRESULT ZORBrowserHost::EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters,
                                          VARIANT*, EXCEPINFO*, UINT*) {
    switch (id) {
    case DISPID_DOCUMENTCOMPLETE:
        // Every message window re-reads its own document's title.
        ::PostMessageW(HWND_BROADCAST, ZORBrowserWindow::titleMessage(), 0, 0);
        break;
    case DISPID_BEFORENAVIGATE2:
        if (parameters != nullptr)
            onBeforeNavigate(*parameters);
        break;
    case DISPID_NEWWINDOW3:
        if (parameters != nullptr)
            onNewWindow(*parameters);
        break;
    default:
        break;
    }
    return S_OK;
}

// BeforeNavigate2 (dispatch object, address, flags, target frame, post data,
// headers, cancel), in reverse order in the argument array: the top-level
// document goes only to web pages and "about:blank".
void ZORBrowserHost::EventSink::onBeforeNavigate(DISPPARAMS& parameters) {
    // The count is checked first because the handler reads indices up to 6.
    if (parameters.cArgs != 7 || parameters.rgvarg == nullptr)
        return;
    VARIANT* args = parameters.rgvarg;
    // An argument of another type becomes null, which isTopLevel takes as the top-level document,
    // so the address is still checked.
    IDispatch* source = args[6].vt == VT_DISPATCH ? args[6].pdispVal : nullptr;
    // A frame inside the page has a dispatch object of its own, and its navigation is not
    // restricted here.
    if (!host.isTopLevel(source))
        return;
    std::wstring address;
    // An address that cannot be read is refused like a forbidden one, for example one that starts
    // with "file:".
    if (!bstrArgument(args[5], address) || !ZORBrowserAddressRules::isAllowedNavigation(address))
        setCancel(args[0]);
}

// NewWindow3 (new dispatch object, cancel, flags, address of the page that
// asked, address to open), in reverse order: the control opens no window of
// its own; a web address goes to the user's default browser.
void ZORBrowserHost::EventSink::onNewWindow(DISPPARAMS& parameters) {
    if (parameters.cArgs != 5 || parameters.rgvarg == nullptr)
        return;
    VARIANT* args = parameters.rgvarg;
    // Cancelled before the address is looked at, so an address that is not passed on opens no
    // window of the control either.
    setCancel(args[3]);
    std::wstring address;
    // The check must stay in front of ShellExecute, because "open" also starts programs and opens
    // local files, not just web pages.
    if (bstrArgument(args[0], address) && ZORBrowserAddressRules::isWebAddress(address))
        ::ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
