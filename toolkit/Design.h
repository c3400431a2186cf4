// A window's design as data: every component with its kind, parent, place,
// caption, initial check and tab order. Both toolkits build the window from
// it and the layout tests walk it, so the geometry is written down once.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace toolkit {

enum class Kind { PageControl, Page, Label, Edit, Button, GroupBox, CheckBox };

struct ComponentDesign {
    const char *name;
    Kind kind;
    // The window's client area when empty. A page fills its page control, and
    // its children count from the page's area below the tabs; a group box's
    // children count from its outer corner, caption line included.
    const char *parent;
    int left, top, width, height; // a label sizes itself to its caption
    const char *caption;          // UTF-8; a page's tab, an edit field's text
    bool checked;                 // check boxes only
    int tabOrder;                 // within the parent; -1 takes no focus; a page's place among the pages
};

struct FormDesign {
    const char *name;
    const char *caption;
    int left, top;                   // where it opens on the screen
    int clientWidth, clientHeight;   // the designed outer size less a common frame and title bar
    int contentWidth, contentHeight; // the components' extent: scroll bars below that
    const char *fontFamily;
    int fontPixelHeight; // character height, internal leading not counted
    std::span<const ComponentDesign> components;

    const ComponentDesign *Find(std::string_view componentName) const
    {
        for (const ComponentDesign &c : components)
            if (componentName == c.name)
                return &c;
        return nullptr;
    }
};

// The order in which the Tab key visits a form's components: the page
// control, then the components of each page in turn (a toolkit skips the
// pages not shown); a group box's place is that of its components, in their
// own order. Labels and pages take no focus.
std::vector<const ComponentDesign *> FocusChain(const FormDesign &design);

// The components whose parent is `parent` ("" for the client area), in tab order.
std::vector<const ComponentDesign *> ChildrenOf(const FormDesign &design, std::string_view parent);

} // namespace toolkit
