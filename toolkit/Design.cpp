/*
 * Orders a form design's components for keyboard focus: ChildrenOf lists a parent's components by
 * tab order, and FocusChain walks them depth first from the top level.
 */
#include "Design.h"

#include <algorithm>

namespace toolkit {

std::vector<const ComponentDesign *> ChildrenOf(const FormDesign &design, std::string_view parent)
{
    std::vector<const ComponentDesign *> children;
    for (const ComponentDesign &c : design.components)
        if (parent == c.parent)
            children.push_back(&c);
    // Components that take no focus keep their designed order, after the others.
    std::stable_sort(children.begin(), children.end(), [](const ComponentDesign *a, const ComponentDesign *b) {
        // The unsigned cast turns a negative tabOrder into a huge value, so it sorts after every
        // non-negative one: orders 1, -1, 0 come out 0, 1, -1.
        const unsigned ka = unsigned(a->tabOrder), kb = unsigned(b->tabOrder);
        return ka < kb;
    });
    return children;
}

namespace {
void AddChain(const FormDesign &design, const ComponentDesign &c, std::vector<const ComponentDesign *> &chain)
{
    if (c.kind == Kind::PageControl || c.kind == Kind::Edit || c.kind == Kind::Button ||
        c.kind == Kind::CheckBox)
        chain.push_back(&c);
    // A page control is added and also entered; a negative tab order skips its whole subtree.
    if (c.kind == Kind::PageControl || c.kind == Kind::Page || c.kind == Kind::GroupBox)
        for (const ComponentDesign *child : ChildrenOf(design, c.name))
            if (child->tabOrder >= 0)
                AddChain(design, *child, chain);
}
} // namespace

std::vector<const ComponentDesign *> FocusChain(const FormDesign &design)
{
    std::vector<const ComponentDesign *> chain;
    for (const ComponentDesign *c : ChildrenOf(design, ""))
        if (c->tabOrder >= 0)
            AddChain(design, *c, chain);
    return chain;
}

} // namespace toolkit
