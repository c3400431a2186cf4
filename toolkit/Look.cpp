// The part of the tests' look that is the same on every backend: what the
// design tells, over what each backend's testing library supplies (Look.h).
#include "Look.h"
#include "Testing.h"

namespace toolkit::testing {

namespace {

// The form's page control; "" where it has none.
const char *PageControl(const Form &form)
{
    for (const ComponentDesign &c : form.Design().components)
        if (c.kind == Kind::PageControl)
            return c.name;
    return "";
}

} // namespace

std::string Caption(const Form &form, const char *name)
{
    const ComponentDesign *design = form.Design().Find(name);
    if (design && design->kind == Kind::Page)
        return look::TabText(form, design->parent, design->tabOrder);
    return Component(const_cast<Form &>(form), name).Text();
}

int CaptionWidth(const Form &form, const char *name)
{
    switch (KindOf(form, name)) {
    case Kind::Label:
        return Geometry(form, name).width; // a label sizes itself to its caption
    case Kind::CheckBox:
        return look::CheckBoxWidth(form, name);
    default:
        return look::TextWidth(form, name, Caption(form, name));
    }
}

int CurrentPage(const Form &form)
{
    return look::SelectedTab(form, PageControl(form));
}

void ShowPage(const Form &form, int page)
{
    look::SelectTab(form, PageControl(form), page);
}

} // namespace toolkit::testing
