#pragma once

class QWidget;

namespace velto {

// A view that can lay a chrome view (the find bar) across its top above the
// canvas's scroll view: the document window's content view.
class VeltoMacTopChromeHost {
public:
    virtual ~VeltoMacTopChromeHost() = default;
    // `chrome` across the top, `height` tall; none gives the space back.
    virtual void showChrome(QWidget* chrome, int height) = 0;
};

} // namespace velto
