// The toolkit over Qt Widgets.
#include "Backend.h"
#include "QtNative.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTranslator>
#include <QVBoxLayout>

#include <limits>

#include "nolvzip.xpm"

namespace toolkit {

namespace {

std::unique_ptr<QApplication> &TheApplication()
{
    static std::unique_ptr<QApplication> application;
    return application;
}

// A message box that places itself in the middle of its screen rather than
// over the window that is active.
class CenteredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        if (const QScreen *s = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
    }
};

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
        edit->setMaxLength(std::numeric_limits<int>::max());
        edit->setText(caption);
        return edit;
    }
    case Kind::Button: {
        auto *button = new QPushButton(caption, parent);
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
    form.native().widgets.emplace(c.name, widget);
    return widget;
}

void Build(Form &form, std::string_view parent, QWidget *parentWidget)
{
    for (const ComponentDesign *c : ChildrenOf(form.Design(), parent))
        Build(form, c->name, MakeWidget(*c, parentWidget, form));
}

// Swallows the user's input to every object while installed.
class InputSwallower : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::Drop:
        case QEvent::InputMethod:
            return true;
        case QEvent::Close:
            // The user closing the window; the program's own closes are not spontaneous.
            return event->spontaneous();
        default:
            return false;
        }
    }
};

} // namespace

namespace qt {

QWidget *WidgetOf(const Form &form, std::string_view name)
{
    const auto it = form.native().widgets.find(name);
    return it == form.native().widgets.end() ? nullptr : it->second;
}

QWidget *WindowOf(const Form &form)
{
    return form.native().window.get();
}

bool LoadToolkitTranslations(const QLocale &locale)
{
    // Lives as long as the application; a second call replaces the first.
    static QTranslator *translator = nullptr;
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    auto *candidate = new QTranslator(qApp);
    if (!candidate->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete candidate;
        return false;
    }
    QCoreApplication::installTranslator(candidate);
    translator = candidate;
    return true;
}

} // namespace qt

Application::Application(int &argc, char **argv)
{
    TheApplication() = std::make_unique<QApplication>(argc, argv);
    QApplication::setWindowIcon(QIcon(QPixmap(nolvzip_xpm)));
    // The layout counts a group box's fields from its outer corner with the
    // caption on the frame line; Fusion draws the frame below the caption,
    // through the fields, while the classic style draws it as designed.
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Windows")))
        QApplication::setStyle(style);
    qt::LoadToolkitTranslations(QLocale::system());
}

Application::~Application()
{
    TheApplication().reset();
}

int Application::Run()
{
    return QApplication::exec();
}

Form::Form(const FormDesign &design) : design_(design), native_(std::make_unique<Native>())
{
    native_->window = std::make_unique<QWidget>();
    QWidget *window = native_->window.get();
    window->setObjectName(QString::fromUtf8(design.name));
    window->setWindowTitle(QString::fromUtf8(design.caption));
    // Liberation Sans comes closest in width to the designed font, so every
    // caption keeps within its designed place; Qt's own choice is wider.
    QFont::insertSubstitution(QString::fromUtf8(design.fontFamily), QStringLiteral("Liberation Sans"));
    QFont font(QString::fromUtf8(design.fontFamily));
    font.setPixelSize(design.fontPixelHeight);
    window->setFont(font);

    // The components sit on a content widget as large as their extent; the
    // scroll area shows scroll bars only when the window gets smaller than that.
    auto *content = new QWidget;
    content->setFixedSize(design.contentWidth, design.contentHeight);
    native_->scrollArea = new QScrollArea(window);
    native_->scrollArea->setFrameShape(QFrame::NoFrame);
    native_->scrollArea->setFocusPolicy(Qt::NoFocus);
    native_->scrollArea->setWidget(content);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(native_->scrollArea);
    Build(*this, "", content);

    const std::vector<const ComponentDesign *> chain = FocusChain(design);
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(qt::WidgetOf(*this, chain[i - 1]->name), qt::WidgetOf(*this, chain[i]->name));

    window->resize(design.clientWidth, design.clientHeight);
    window->move(design.left, design.top);
    if (!chain.empty())
        qt::WidgetOf(*this, chain.front()->name)->setFocus();
}

Form::~Form() = default;

void Form::Show()
{
    native_->window->show();
}

std::string Component::Text() const
{
    QWidget *widget = qt::WidgetOf(*form_, name_);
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

void Component::SetText(const std::string &text)
{
    QWidget *widget = qt::WidgetOf(*form_, name_);
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setText(qt::ToQt(text));
    else if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(qt::ToQt(text));
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(qt::ToQt(text));
    else if (auto *box = qobject_cast<QGroupBox *>(widget))
        box->setTitle(qt::ToQt(text));
}

bool Component::Checked() const
{
    auto *box = qobject_cast<QCheckBox *>(qt::WidgetOf(*form_, name_));
    return box && box->isChecked();
}

void Component::SetChecked(bool checked)
{
    if (auto *box = qobject_cast<QCheckBox *>(qt::WidgetOf(*form_, name_)))
        box->setChecked(checked);
}

OpenDialog::OpenDialog(Form &owner, const char *name) : native_(std::make_unique<Native>())
{
    native_->owner = &owner;
    native_->name = name;
}

OpenDialog::~OpenDialog() = default;

namespace qt {

QFileDialog *DialogOf(const OpenDialog &openDialog)
{
    // Made on first use: a file dialog watches the file system from a thread
    // of its own, which a window that never opens it does not need.
    OpenDialog::Native &native = openDialog.native();
    if (!native.dialog) {
        auto *dialog = new QFileDialog(qt::WindowOf(*native.owner));
        dialog->setObjectName(QString::fromUtf8(native.name));
        // Qt's own dialog behaves the same on every desktop, and it is the one
        // that the translations loaded at start cover.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        native.dialog = dialog;
    }
    return native.dialog;
}

} // namespace qt

namespace {

// Opens `dialog` on `fileName`, relative names counting from the current folder.
void Preset(QFileDialog &dialog, const QString &name)
{
    if (QDir::isRelativePath(name))
        dialog.setDirectory(QDir::currentPath());
    if (name.isEmpty()) {
        // selectFile() ignores an empty name and would show the previous one.
        if (auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->clear();
        return;
    }
    dialog.selectFile(name);
}

} // namespace

namespace backend {

void ShowBox(const std::string &text, testing::Icon icon)
{
    CenteredMessageBox box(icon == testing::Icon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon,
                           qt::ToQt(ApplicationTitle()), qt::ToQt(text), QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

std::optional<std::string> RunOpenDialog(OpenDialog &openDialog, const std::string &preset)
{
    QFileDialog *dialog = qt::DialogOf(openDialog);
    Preset(*dialog, qt::ToQt(preset));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return qt::FromQt(dialog->selectedFiles().constFirst());
}

void FollowChoice(const std::string &path)
{
    QDir::setCurrent(QFileInfo(qt::ToQt(path)).absolutePath());
}

void PushCursor(testing::Cursor cursor)
{
    QApplication::setOverrideCursor(cursor == testing::Cursor::Wait ? Qt::WaitCursor : Qt::ArrowCursor);
}

void PopCursor()
{
    QApplication::restoreOverrideCursor();
}

struct WorkLoop::Native {
    InputSwallower swallower;
    QEventLoop loop;
};

WorkLoop::WorkLoop() : native_(std::make_unique<Native>())
{
    qApp->installEventFilter(&native_->swallower);
}

WorkLoop::~WorkLoop()
{
    qApp->removeEventFilter(&native_->swallower);
}

bool WorkLoop::CanWait() const
{
    return true;
}

void WorkLoop::Wake()
{
    // Queued: the loop may not be running yet, and it lives on the window's thread.
    QEventLoop *loop = &native_->loop;
    QMetaObject::invokeMethod(loop, [loop] { loop->quit(); }, Qt::QueuedConnection);
}

void WorkLoop::Run(const std::function<void()> &woken)
{
    native_->loop.exec();
    woken();
    // Input that reached the queue meanwhile is handled here, and swallowed too.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace backend
} // namespace toolkit
