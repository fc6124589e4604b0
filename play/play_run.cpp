#include "play/play_run.hpp"

#include "play/run_checkpoint.hpp"

#include <exception>
#include <memory>
#include <utility>

namespace korvane::play {

RunPlayer::RunPlayer(const NumberedRun &run, EvaluationPath evaluation, RunObserver &observer)
    : run_(run)
    , evaluation_(evaluation)
    , observer_(&observer)
    , options_(ToRunOptions(run.selection, run.start.grid))
{
    CheckTogether(options_);
    random_.fixedSeed = run.seed;
}

RunPlayer::~RunPlayer() = default;

RunSetup RunPlayer::Setup()
{
    RunSetup setup;
    setup.evaluation = evaluation_;
    // The first phase's start is the run's; the change phase of "move change" goes on from the
    // move phase's end, which is recorded already.
    setup.phaseBegun = [this](const RoundState &state, const World &w) {
        if (record_.rounds.empty()) {
            record_.AddStart(state, w);
            observer_->StartRecorded(record_.rounds.back(), w);
        }
    };
    setup.roundFinished = [this](const RoundState &state, const World &w) {
        record_.Add(state, w);
        observer_->RoundFinished(record_.rounds.back(), state, w);
    };
    setup.goOn = [this](const RoundState &state) { return observer_->GoOnAt(state); };
    return setup;
}

bool RunPlayer::Begin()
{
    if (stepper_)
        return true;
    // A large world takes a while to build: a run stopped before it starts builds none.
    if (!observer_->GoOn())
        return false;
    world_ = std::make_unique<World>();
    Reshape(*world_, options_.Shape);
    stepper_ = std::make_unique<RunStepper>(*world_, random_, options_, *observer_, Setup());
    observer_->Begin(*world_);
    return true;
}

template <class Piece> bool RunPlayer::Played(Piece &&piece)
{
    if (Failed())
        return false;
    try {
        stopped_ = false;
        if (Done())
            return false;
        if (!Begin()) {
            stopped_ = true;
            return false;
        }
        const bool went = piece();
        stopped_ = !went && !Done();
        if (Done() && !ended_) {
            observer_->End(*world_, record_);
            ended_ = true;
        }
        return went;
    } catch (const std::exception &e) {
        failed_ = true;
        error_ = e.what();
        return false;
    }
}

bool RunPlayer::Prepare()
{
    return Played([this] { return stepper_->Begin(); });
}

bool RunPlayer::Step()
{
    return Played([this] { return stepper_->Step(); });
}

bool RunPlayer::PlayRound()
{
    return Played([this] { return stepper_->PlayRound(); });
}

bool RunPlayer::Play()
{
    if (ended_)
        return true;
    return Played([this] { return stepper_->Play(); });
}

std::unique_ptr<RunPlayer> RunPlayer::Resume(
    RunCheckpoint checkpoint, EvaluationPath evaluation, RunObserver &observer)
{
    auto player = std::make_unique<RunPlayer>(checkpoint.run, evaluation, observer);
    player->record_ = std::move(checkpoint.record);
    player->random_ = checkpoint.model.random;
    // A run saved before it began builds its world when it goes on, as it would have.
    if (WorldBuilt(checkpoint.model.progress)) {
        player->world_ = std::make_unique<World>(std::move(checkpoint.model.world));
        player->stepper_ = RunStepper::Resume(*player->world_, player->random_, player->options_,
            observer, player->Setup(), checkpoint.model.progress);
        player->ended_ = player->stepper_->Done();
    }
    return player;
}

std::unique_ptr<RunPlayer> RunPlayer::Copy(RunObserver &observer) const
{
    auto copy = std::make_unique<RunPlayer>(run_, evaluation_, observer);
    copy->record_ = record_;
    copy->stopped_ = stopped_;
    copy->ended_ = ended_;
    copy->failed_ = failed_;
    copy->error_ = error_;
    if (stepper_) {
        copy->world_ = std::make_unique<World>(*world_);
        copy->random_ = random_;
        copy->stepper_ = stepper_->CopyOnto(*copy->world_, copy->random_, observer, copy->Setup());
    }
    return copy;
}

RunResult RunPlayer::Result() const
{
    RunResult result;
    result.run = run_;
    result.record = record_;
    result.stopped = stopped_;
    result.error = error_;
    result.draws = random_.draws;
    result.ok = ended_ && !Failed();
    result.finished = Done();
    if (result.finished) {
        result.totals = world_->KindTotals;
        result.gridHash = GridHash(*world_);
        result.measures = MeasurePattern(*world_);
        result.grid = KindsByRow(*world_);
    }
    return result;
}

RunResult PlayRun(const NumberedRun &run, EvaluationPath evaluation, RunObserver &observer)
{
    try {
        RunPlayer player(run, evaluation, observer);
        player.Play();
        return player.Result();
    } catch (const std::exception &e) {
        RunResult result;
        result.run = run;
        result.error = e.what();
        return result;
    }
}

RunResult PlayRun(const NumberedRun &run, EvaluationPath evaluation)
{
    RunObserver nothing;
    return PlayRun(run, evaluation, nothing);
}

} // namespace korvane::play
