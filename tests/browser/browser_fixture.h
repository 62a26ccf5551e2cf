#pragma once
// Real folders for the browser tests and a short way to drive the update.
#include <string>
#include <vector>

#include "browser/file_browser.h"
#include "support/temp_dir.h"

namespace kvr::test {

inline BrowserEvent ev(BrowserAction a, int index = -1, const std::string& text = {}, double time = 0.0,
                       int end = -1) {
    BrowserEvent e;
    e.end = end;
    e.action = a;
    e.index = index;
    e.text = text;
    e.time = time;
    return e;
}

/// Labels of the entries shown, in order.
inline std::vector<std::string> shown_labels(const BrowserState& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.shown.size(); ++i) out.push_back(browser_shown(s, static_cast<int>(i))->label);
    return out;
}

/// Index in `shown` of the entry labelled `label`, -1 when absent.
inline int shown_index(const BrowserState& s, const std::string& label) {
    for (std::size_t i = 0; i < s.shown.size(); ++i)
        if (browser_shown(s, static_cast<int>(i))->label == label) return static_cast<int>(i);
    return -1;
}

}  // namespace kvr::test
