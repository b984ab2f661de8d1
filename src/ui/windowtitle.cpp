/*
 * Overwrites the two X11 title properties of a window with zero-length text, over the connection
 * Qt already holds to the X server. ClearTitleBar gets the two atoms that have no predefined
 * constant through Atom, replaces both properties and flushes. Built without CHIPLORE_HAVE_XCB, or
 * run on another Qt platform, it leaves the window alone.
 */
#include "ui/windowtitle.h"

#include <QGuiApplication>
#include <QWidget>

#ifdef CHIPLORE_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace chiplore {

#ifdef CHIPLORE_HAVE_XCB
namespace {

xcb_atom_t Atom(xcb_connection_t* connection, const char* name, std::size_t length)
{
    // The 0 (only_if_exists) lets the server create a name it does not know yet.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(length), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // The reply belongs to the caller; free() accepts the null of a failed request.
    std::free(reply);
    return atom;
}

}  // namespace
#endif

void ClearTitleBar(QWidget* window)
{
#ifdef CHIPLORE_HAVE_XCB
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window
        || !window->windowHandle())
        return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t netWmName = Atom(connection, "_NET_WM_NAME", 12);
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING", 11);
    if (netWmName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netWmName, utf8, 8, 0, "");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        0, "");
    // xcb buffers requests, so without this the change could wait unsent.
    xcb_flush(connection);
#else
    Q_UNUSED(window);
#endif
}

}  // namespace chiplore
