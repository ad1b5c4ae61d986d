#include "win32/Banner.h"

#include <memory>
#include <string>

#include "platform/Codepage.h"
#include "screens/Artwork.h"
#include "screens/BannerPage.h"
#include "screens/MainScreen.h"
#include "win32/Artwork.h"
#include "win32/Ui.h"

namespace banner {

namespace {

constexpr wchar_t kBannerClass[] = L"CorvaltBanner";
constexpr wchar_t kAdvertisementClass[] = L"CorvaltAdvertisement";

COLORREF toColorRef(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff); }

void paintPage(HWND view, HDC dc, const BannerPage& page) {
    // The page is laid out in 96-DPI pixels, as a browser's CSS pixels: its places and sizes grow
    // with the DPI.
    const int dpi = ui::dpiOf(view);
    RECT area;
    GetClientRect(view, &area);
    HBRUSH background = CreateSolidBrush(toColorRef(page.background));
    FillRect(dc, &area, background);
    DeleteObject(background);
    SetBkMode(dc, TRANSPARENT);
    for (const BannerLine& line : page.lines) {
        HFONT font = CreateFontW(-ui::scale(line.pixelSize, dpi), 0, 0, 0, line.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                                 DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH | FF_DONTCARE, L"SimSun");
        HGDIOBJ old = SelectObject(dc, font);
        SetTextColor(dc, toColorRef(line.color));
        const std::u16string text = platform::utf8ToUtf16(line.text);
        // The frame is a window onto the page, which starts left of and above the frame's origin;
        // the frame clips what lies outside it.
        const Bounds& page = MainScreen::layout().advertisementView;
        TextOutW(dc, ui::scale(page.left + line.left, dpi), ui::scale(page.top + line.top, dpi),
                 reinterpret_cast<const wchar_t*>(text.c_str()), static_cast<int>(text.size()));
        SelectObject(dc, old);
        DeleteObject(font);
    }
    DrawEdge(dc, &area, EDGE_ETCHED, BF_RECT);
}

LRESULT CALLBACK advertisementProcedure(HWND view, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* page = reinterpret_cast<BannerPage*>(GetWindowLongPtrW(view, GWLP_USERDATA));
    switch (message) {
        case WM_CREATE:
            SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new BannerPage(shippedBannerPage())));
            return 0;
        case WM_NCDESTROY:
            delete page;
            SetWindowLongPtrW(view, GWLP_USERDATA, 0);
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(view, &paint);
            if (page) paintPage(view, dc, *page);
            EndPaint(view, &paint);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(view, message, wParam, lParam);
}

LRESULT CALLBACK bannerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT area;
            GetClientRect(window, &area);
            FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
            // Left-aligned and centred from top to bottom, as a picture box shows a smaller picture.
            const int dpi = ui::dpiOf(window);
            artwork::paintBanner(dc, 0, (area.bottom - ui::scale(kBannerPicture.height, dpi)) / 2, dpi);
            EndPaint(window, &paint);
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void registerClasses() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpfnWndProc = bannerProcedure;
        windowClass.lpszClassName = kBannerClass;
        RegisterClassExW(&windowClass);
        windowClass.lpfnWndProc = advertisementProcedure;
        windowClass.lpszClassName = kAdvertisementClass;
        RegisterClassExW(&windowClass);
        return true;
    }();
    (void)registered;
}

}  // namespace

HWND create(HWND parent) {
    registerClasses();
    HWND window = ui::addControl(parent, kBannerClass, L"", WS_CLIPCHILDREN, MainScreen::layout().banner);
    ui::addControl(window, kAdvertisementClass, L"", 0, MainScreen::layout().advertisementFrame);
    return window;
}

}  // namespace banner
