#pragma once

#include "model/random.hpp"
#include "model/run_controller.hpp"
#include "model/world.hpp"
#include "options/options.hpp"

#include <QWidget>
#include <array>
#include <memory>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QFrame;

namespace korvane::ui {

class MapView;
class EvolutionChart;
class RadioGroup;

/// The program's window: option groups, Start and End, the round and step counters, the run
/// log, the map and the chart. It owns the world and the random source, and is the run's
/// display.
class TForm1 : public QWidget, public RunDisplay
{
public:
    /// Builds the window from its layout and runs `FormCreate`.
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // RunDisplay
    void ShowRound(std::int32_t n) override;
    void ShowStep(std::int32_t n) override;
    void AppendLog(std::string_view line) override;
    void ClearMap() override;
    void DrawAllCells() override;
    void DrawCell(std::int32_t x, std::int32_t y) override;
    void DrawChartFrame() override;
    void DrawRound(std::int32_t iRound) override;

    /// The options as they stand: each group's selected item, and the options beyond the
    /// window's groups as `SetWorld` set them.
    OptionSelection Selection() const;
    /// Selects each group's item of the selection's value (a value that no item shows leaves
    /// the group as it is).
    void SetSelection(const OptionSelection &selection);

    /// The options beyond the window's groups that every run takes (the window's world unless
    /// the command line set another; the groups' values in `beyondWindow` are not used), and
    /// the start that its populations restore, if any (read from the file `startName`, which
    /// the repeat command names); the map takes the world's size.
    void SetWorld(const OptionSelection &beyondWindow, std::shared_ptr<const Start> start = {},
        std::string startName = {});

    /// Re-initialises the world and redraws map and chart frame: the map area's repaint.
    void PaintB1();
    /// Start: one whole run with the options as they are now.
    void BitBtn1Click();
    /// End: closes the window.
    void BitBtn2Click();

    const World &world() const { return *world_; }
    /// The random source; a `fixedSeed` set here is the seed of every run.
    RandomSource &random() { return random_; }
    /// How the agent steps evaluate; the reference path is for checks.
    void SetEvaluation(EvaluationPath path) { evaluation_ = path; }

    MapView *MapBox = nullptr;
    EvolutionChart *ProcessBox = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QFrame *Panel1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *StaticText1 = nullptr;
    RadioGroup *RadioGroup1 = nullptr; ///< "Rounds"
    RadioGroup *RadioGroup3 = nullptr; ///< "Play Mode"
    RadioGroup *RadioGroup5 = nullptr; ///< "Distance Par"
    RadioGroup *RadioGroup6 = nullptr; ///< "impact(dist)"
    RadioGroup *RadioGroup7 = nullptr; ///< "Threshold"
    RadioGroup *RadioGroup9 = nullptr; ///< "SearchDist"

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate();
    static void ShowNumber(QLineEdit *box, std::int32_t n);

    std::unique_ptr<World> world_;
    RandomSource random_;
    EvaluationPath evaluation_ = EvaluationPath::Fast;
    QString lastRunCommand_; ///< the korvane-batch command that repeats the last run
    /// The option groups in the window's order, each with its row.
    std::vector<std::pair<const OptionInfo *, RadioGroup *>> groups_;
    OptionSelection beyondWindow_; ///< the options beyond the groups, as the command line set them
    std::shared_ptr<const Start> start_;
    std::string startName_; ///< the file of `start_`, as given
};

} // namespace korvane::ui
