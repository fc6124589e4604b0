// The main window. Its layout follows fixed pixel positions: every control keeps its place and
// size whatever the window's size. Start runs a whole run inside its click handler, on this
// thread: the event loop does not run until the run is over, so the window is updated only by
// the display operations below, which repaint their part of the window before they return.
// Input that arrives meanwhile waits in the windowing system's queue and is handled once the run
// has ended. A repaint of the map area that the windowing system asks for re-initialises the
// world (a new random population and an empty chart); the program's own flushes do not.

#include "ui/main_window.hpp"

#include "draw/map_drawing.hpp"
#include "model/init.hpp"
#include "options/repeat_command.hpp"
#include "ui/button_pictures.hpp"
#include "ui/evolution_chart.hpp"
#include "ui/log_box.hpp"
#include "ui/map_view.hpp"
#include "ui/radio_group.hpp"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

namespace korvane::ui {
namespace {

    const QColor Navy(0, 0, 128);
    const QColor Cream(255, 251, 240);
    const QColor MedGray(160, 160, 164);

    QFont Face(const QStringList &families, int pixelSize, QFont::Weight weight,
        QFont::StyleHint hint = QFont::SansSerif)
    {
        QFont font;
        font.setFamilies(families);
        font.setStyleHint(hint);
        font.setPixelSize(pixelSize);
        font.setWeight(weight);
        return font;
    }

    // The Japanese Gothic faces, then the IPA faces that stand in for them.
    QFont ProportionalGothic(bool bold)
    {
        return Face({ QStringLiteral("ＭＳ Ｐゴシック"), "MS PGothic", "IPAPGothic" }, 13,
            bold ? QFont::Bold : QFont::Normal);
    }
    QFont FixedGothic(bool bold)
    {
        return Face({ QStringLiteral("ＭＳ ゴシック"), "MS Gothic", "IPAGothic" }, 13,
            bold ? QFont::Bold : QFont::Normal, QFont::Monospace);
    }

    /// A panel whose two raised bevels, 1 pixel each, frame the window background.
    class BevelPanel : public QFrame
    {
    public:
        using QFrame::QFrame;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            const QPalette &p = palette();
            QRect r = rect();
            for (int bevel = 0; bevel < 2; ++bevel) {
                painter.setPen(p.color(QPalette::Light));
                painter.drawLine(r.topLeft(), r.topRight());
                painter.drawLine(r.topLeft(), r.bottomLeft());
                painter.setPen(p.color(QPalette::Dark));
                painter.drawLine(r.bottomLeft(), r.bottomRight());
                painter.drawLine(r.topRight(), r.bottomRight());
                r.adjust(1, 1, -1, -1);
            }
        }
    };

    QLabel *MakeLabel(QWidget *parent, const QString &text, QRect geometry)
    {
        auto *label = new QLabel(text, parent);
        label->setGeometry(geometry);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setFont(Face({ "Georgia", "DejaVu Serif" }, 13, QFont::Bold, QFont::Serif));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
        return label;
    }

    QPushButton *MakeButton(
        QWidget *parent, const QString &caption, QRect geometry, const QIcon &icon)
    {
        auto *button = new QPushButton(icon, caption, parent);
        button->setGeometry(geometry);
        button->setIconSize(QSize(18, 18));
        button->setFont(FixedGothic(true));
        button->setAutoDefault(true);
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, Qt::black);
        button->setPalette(palette);
        return button;
    }

    QLineEdit *MakeCounter(QWidget *parent, QRect geometry)
    {
        auto *box = new QLineEdit(parent);
        box->setGeometry(geometry);
        box->setFont(ProportionalGothic(false));
        return box;
    }

    /// Static text that sizes itself to its caption, 4 pixels wider and higher than the text.
    QLabel *MakeBanner(QWidget *parent, const QString &text, QPoint at)
    {
        auto *banner = new QLabel(text, parent);
        // Regular weight: "Arial Black" is heavy by its design, and a face that stands in for it
        // is drawn as it is, not made bold.
        banner->setFont(Face({ "Arial Black", "DejaVu Sans" }, 21, QFont::Normal));
        QPalette palette = banner->palette();
        palette.setColor(QPalette::WindowText, Navy);
        banner->setPalette(palette);
        const QFontMetrics metrics(banner->font());
        banner->setGeometry(
            QRect(at, QSize(metrics.horizontalAdvance(text) + 4, metrics.height() + 4)));
        banner->setAlignment(Qt::AlignCenter);
        return banner;
    }

    /// The option's group, laid out, coloured and set as its row says.
    RadioGroup *MakeGroup(QWidget *parent, const OptionInfo &info)
    {
        const GroupLayout &layout = info.window;
        QStringList items;
        for (const OptionItem &item : info.items)
            items << QString::fromUtf8(
                item.caption.data(), static_cast<qsizetype>(item.caption.size()));
        auto *box = new RadioGroup(
            QString::fromUtf8(layout.caption.data(), static_cast<qsizetype>(layout.caption.size())),
            items, layout.columns, parent);
        box->setObjectName(
            QString::fromUtf8(layout.name.data(), static_cast<qsizetype>(layout.name.size())));
        box->setFont(
            layout.face == GroupFace::Fixed ? FixedGothic(true) : ProportionalGothic(true));
        QPalette palette = box->palette();
        palette.setColor(QPalette::Window,
            QColor(layout.backdrop.red, layout.backdrop.green, layout.backdrop.blue));
        palette.setColor(QPalette::WindowText, Navy);
        palette.setColor(QPalette::ButtonText, Navy);
        palette.setColor(QPalette::Text, Navy);
        box->setPalette(palette);
        box->setAutoFillBackground(true);
        box->setGeometry(layout.left, layout.top, layout.width, layout.height);
        box->SetItemIndex(ItemOf(info, info.initial).value_or(0));
        return box;
    }

    /// The window's members that hold its groups, by the names of the groups' controls.
    constexpr std::array<std::pair<std::string_view, RadioGroup * TForm1::*>, 6> GroupMembers { {
        { "RadioGroup1", &TForm1::RadioGroup1 },
        { "RadioGroup3", &TForm1::RadioGroup3 },
        { "RadioGroup5", &TForm1::RadioGroup5 },
        { "RadioGroup6", &TForm1::RadioGroup6 },
        { "RadioGroup7", &TForm1::RadioGroup7 },
        { "RadioGroup9", &TForm1::RadioGroup9 },
    } };

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent)
    , world_(std::make_unique<World>())
{
    setObjectName("Form1");
    setWindowTitle("Korvane");
    resize(777, 754);
    move(71, 87);

    // Children in their stacking order, back to front.
    Label3 = MakeLabel(this, "Iteration", QRect(614, 116, 66, 16));
    MapBox = new MapView(*world_, this);
    MapBox->move(30, 46);
    MapBox->onSystemRepaint = [this] { PaintB1(); };
    ProcessBox = new EvolutionChart(*world_, this);
    ProcessBox->move(486, 142);
    Label2 = MakeLabel(this, "Round", QRect(614, 86, 48, 16));
    Panel1 = new BevelPanel(this);
    Panel1->setGeometry(198, 507, 540, 238);
    BitBtn1 = MakeButton(this, "Start", QRect(650, 600, 72, 24), StartPicture());
    BitBtn2 = MakeButton(this, "End", QRect(648, 632, 72, 24), EndPicture());
    BitBtn2->setDefault(true);
    Edit1 = MakeCounter(this, QRect(698, 80, 40, 21));
    Edit2 = MakeCounter(this, QRect(698, 112, 40, 21));
    Memo1 = new LogBox([this] { return lastRunCommand_; }, this);
    Memo1->setGeometry(30, 520, 160, 152);
    Memo1->setFont(ProportionalGothic(false));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);
    // The option groups in the window's order, as their rows lay them out; the banner lies over
    // the first one and under the rest.
    for (const OptionInfo *info : WindowGroups()) {
        RadioGroup *group = MakeGroup(this, *info);
        groups_.emplace_back(info, group);
        for (const auto &[name, member] : GroupMembers)
            if (name == info->window.name)
                this->*member = group;
        if (groups_.size() == 1)
            StaticText1 = MakeBanner(this, "Korvane Multiple Minority Model", QPoint(30, 9));
    }

    // Tab order: Start, End, counters, log, then the groups; within a group only the selected
    // item takes the focus.
    QList<QWidget *> chain { BitBtn1, BitBtn2, Edit1, Edit2, Memo1 };
    for (const auto &[info, group] : groups_)
        for (int i = 0; i < group->Count(); ++i)
            chain << group->Item(i);
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain[i], chain[i + 1]);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });

    FormCreate();
    BitBtn1->setFocus(Qt::OtherFocusReason);
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() { PaintB1(); }

OptionSelection TForm1::Selection() const
{
    OptionSelection selection = beyondWindow_;
    for (const auto &[info, group] : groups_)
        selection[*info] = ItemValue(*info, group->ItemIndex());
    return selection;
}

void TForm1::SetSelection(const OptionSelection &selection)
{
    for (const auto &[info, group] : groups_)
        if (const auto item = ItemOf(*info, selection[*info]))
            group->SetItemIndex(*item);
}

void TForm1::SetWorld(
    const OptionSelection &beyondWindow, std::shared_ptr<const Start> start, std::string startName)
{
    beyondWindow_ = beyondWindow;
    start_ = std::move(start);
    startName_ = std::move(startName);
    const RunOptions options = ToRunOptions(Selection(), start_);
    Reshape(*world_, options.Shape);
    MapBox->Resize(draw::MapSideFor(options.Shape.Size));
    PaintB1();
}

void TForm1::PaintB1()
{
    const RunOptions options = ToRunOptions(Selection(), start_);
    const int side = draw::MapSideFor(options.Shape.Size);
    if (MapBox->size() != QSize(side, side))
        MapBox->setFixedSize(side, side);
    MapBox->image().fill(Qt::black);
    BuildPopulation(*world_, random_, options);
    ClearMap();
    DrawAllCells();
    DrawChartFrame();
}

void TForm1::BitBtn1Click()
{
    // One seed for every reseed of the run, so that korvane-batch can play it again: the
    // window's own fixed seed, or one drawn from the clock now.
    const OptionSelection selection = Selection();
    const std::optional<std::uint32_t> windowSeed = random_.fixedSeed;
    const std::uint32_t seed = windowSeed ? *windowSeed : ClockSeed();
    const std::string command = RepeatCommand(selection, seed, start_ ? startName_ : "");
    std::fprintf(stderr, "seed %u\n%s\n", seed, command.c_str());
    std::fflush(stderr);
    lastRunCommand_ = QString::fromStdString(command);

    RunSetup setup;
    setup.decimalSeparator = QLocale::system().decimalPoint().toStdString();
    setup.evaluation = evaluation_;
    random_.fixedSeed = seed;
    const RunOptions options = ToRunOptions(selection, start_);
    StartRun(*world_, random_, options, *this, setup);
    random_.fixedSeed = windowSeed;
}

void TForm1::BitBtn2Click() { close(); }

void TForm1::keyPressEvent(QKeyEvent *event)
{
    // Enter that no child took (a counter box or an option group has the focus) presses End.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        BitBtn2->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::ShowNumber(QLineEdit *box, std::int32_t n)
{
    box->setText(QString::number(n));
    box->repaint();
}

void TForm1::ShowRound(std::int32_t n) { ShowNumber(Edit1, n); }

void TForm1::ShowStep(std::int32_t n) { ShowNumber(Edit2, n); }

void TForm1::AppendLog(std::string_view line)
{
    Memo1->appendPlainText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
}

void TForm1::ClearMap() { MapBox->ClearMap(); }

void TForm1::DrawAllCells() { MapBox->DrawAllCells(); }

void TForm1::DrawCell(std::int32_t x, std::int32_t y) { MapBox->DrawCell(x, y); }

void TForm1::DrawChartFrame() { ProcessBox->DrawChartFrame(); }

void TForm1::DrawRound(std::int32_t iRound) { ProcessBox->DrawRound(iRound); }

} // namespace korvane::ui
