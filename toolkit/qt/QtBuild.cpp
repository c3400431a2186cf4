// The form built from its design, and its components' texts and checks.
#include "Backend.h"
#include "QtNative.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

namespace toolkit {

namespace {

QWidget *NewWidget(const ComponentDesign &c, QWidget *parent)
{
    const QString caption = QString::fromUtf8(c.caption);
    switch (c.kind) {
    case Kind::PageControl:
        return new QTabWidget(parent);
    case Kind::Page: {
        auto *page = new QWidget;
        static_cast<QTabWidget *>(parent)->addTab(page, caption);
        return page;
    }
    case Kind::Label: {
        auto *label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText);
        label->setText(caption);
        return label;
    }
    case Kind::Edit: {
        auto *edit = new QLineEdit(parent);
        // QLineEdit caps its text at 32767 characters by default; the largest int lets an edit
        // field hold a text of any length.
        edit->setMaxLength(std::numeric_limits<int>::max());
        edit->setText(caption);
        return edit;
    }
    case Kind::Button: {
        auto *button = new QPushButton(caption, parent);
        // With auto-default off, no built button becomes the one Return presses just by holding
        // the focus, so IsDefaultButton reads false for it.
        button->setAutoDefault(false);
        return button;
    }
    case Kind::GroupBox:
        return new QGroupBox(caption, parent);
    case Kind::CheckBox: {
        auto *box = new QCheckBox(caption, parent);
        box->setChecked(c.checked);
        return box;
    }
    }
    return nullptr;
}

// Components keep their designed place and size; nothing is laid out.
void Place(QWidget &widget, const ComponentDesign &c)
{
    // A label keeps only its designed corner: adjustSize gives it its caption's size hint,
    // whatever width and height the design holds. A page gets no geometry, because the tab widget
    // sizes it.
    if (c.kind == Kind::Label) {
        widget.move(c.left, c.top);
        widget.adjustSize();
    } else if (c.kind != Kind::Page) {
        widget.setGeometry(c.left, c.top, c.width, c.height);
    }
}

// clicked(), not toggled(): the handlers follow the user, not the program.
void ReportClicks(QWidget *widget, Form &form, const char *name)
{
    // Only buttons and check boxes are QAbstractButtons. The clicked signal comes from the user's
    // press but not from setChecked, so SetCheckedOf runs no handler. The name is copied into the
    // lambda, while the form is held by reference and must outlive its widgets.
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        QObject::connect(button, &QAbstractButton::clicked, button, [&form, name = std::string(name)] {
            form.Clicked(name);
        });
}

QWidget *MakeWidget(const ComponentDesign &c, QWidget *parent, Form &form)
{
    QWidget *widget = NewWidget(c, parent);
    widget->setObjectName(QString::fromUtf8(c.name));
    Place(*widget, c);
    ReportClicks(widget, form, c.name);
    // emplace does not replace an entry, so a name repeated in the design keeps the first widget
    // made for it.
    form.native().widgets.emplace(c.name, widget);
    return widget;
}

// Depth first: each component is made under `parentWidget`, and then its own children are built
// under it. Pages are visited in ChildrenOf's tab order, which is also their tab order in the page
// control.
void Build(Form &form, std::string_view parent, QWidget *parentWidget)
{
    for (const ComponentDesign *c : ChildrenOf(form.Design(), parent))
        Build(form, c->name, MakeWidget(*c, parentWidget, form));
}

} // namespace

QWidget *qt::WidgetOf(const Form &form, std::string_view name)
{
    // The map's std::less<> lets the string_view be looked up without building a string; an
    // unknown name gives null.
    const auto it = form.native().widgets.find(name);
    return it == form.native().widgets.end() ? nullptr : it->second;
}

QWidget *qt::WindowOf(const Form &form)
{
    return form.native().window.get();
}

namespace backend {

// The state starts empty; BuildForm fills it and EndForm deletes it.
Form::Native *NewForm()
{
    return new Form::Native;
}

void BuildForm(Form &form)
{
    const FormDesign &design = form.Design();
    Form::Native &native = form.native();
    native.window = std::make_unique<QWidget>();
    QWidget *window = native.window.get();
    window->setObjectName(QString::fromUtf8(design.name));
    window->setWindowTitle(QString::fromUtf8(design.caption));
    // Liberation Sans comes closest in width to the designed font, so every
    // caption keeps within its designed place; Qt's own choice is wider.
    QFont::insertSubstitution(QString::fromUtf8(design.fontFamily), QStringLiteral("Liberation Sans"));
    QFont font(QString::fromUtf8(design.fontFamily));
    font.setPixelSize(design.fontPixelHeight);
    // The font is set once on the window, and every widget inherits it.
    window->setFont(font);

    // The components sit on a content widget as large as their extent; the
    // scroll area shows scroll bars only when the window gets smaller than that.
    auto *content = new QWidget;
    // The fixed size is the design's extent, so the scroll area shows scroll bars only when its
    // viewport is smaller than this.
    content->setFixedSize(design.contentWidth, design.contentHeight);
    native.scrollArea = new QScrollArea(window);
    native.scrollArea->setFrameShape(QFrame::NoFrame);
    // NoFocus keeps the scroll area out of the Tab chain that FocusChain sets below.
    native.scrollArea->setFocusPolicy(Qt::NoFocus);
    native.scrollArea->setWidget(content);
    auto *layout = new QVBoxLayout(window);
    // With no margins the scroll area fills the whole window, so resizing the window resizes the
    // viewport.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(native.scrollArea);
    Build(form, "", content);

    const std::vector<const ComponentDesign *> chain = FocusChain(design);
    // Each call puts the second widget right after the first: the chain A, B, C gives (A, B) and
    // then (B, C). A chain of zero or one entries makes no call.
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(qt::WidgetOf(form, chain[i - 1]->name), qt::WidgetOf(form, chain[i]->name));

    window->resize(design.clientWidth, design.clientHeight);
    window->move(design.left, design.top);
    if (!chain.empty())
        qt::WidgetOf(form, chain.front()->name)->setFocus();
}

void ShowForm(Form &form)
{
    form.native().window->show();
}

void EndForm(Form &form)
{
    // Deleting the state ends its window, and with it every widget built as the window's
    // descendant.
    delete &form.native();
}

// A check box and a push button both match the QAbstractButton test. A page, a page control or an
// unknown name gives an empty text.
std::string TextOf(const Form &form, const char *name)
{
    QWidget *widget = qt::WidgetOf(form, name);
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return qt::FromQt(edit->text());
    if (auto *label = qobject_cast<QLabel *>(widget))
        return qt::FromQt(label->text());
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return qt::FromQt(button->text());
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        return qt::FromQt(box->title());
    return {};
}

// A kind with no text of its own, such as a page or page control, is left unchanged.
void SetTextOf(Form &form, const char *name, const std::string &text)
{
    QWidget *widget = qt::WidgetOf(form, name);
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setText(qt::ToQt(text));
    else if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(qt::ToQt(text));
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(qt::ToQt(text));
    else if (auto *box = qobject_cast<QGroupBox *>(widget))
        box->setTitle(qt::ToQt(text));
}

bool CheckedOf(const Form &form, const char *name)
{
    auto *box = qobject_cast<QCheckBox *>(qt::WidgetOf(form, name));
    // Anything other than a check box, an unknown name included, reads as unchecked.
    return box && box->isChecked();
}

void SetCheckedOf(Form &form, const char *name, bool checked)
{
    // setChecked emits toggled but not clicked, so no click handler runs.
    if (auto *box = qobject_cast<QCheckBox *>(qt::WidgetOf(form, name)))
        box->setChecked(checked);
}

} // namespace backend
} // namespace toolkit
