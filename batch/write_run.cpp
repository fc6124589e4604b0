#include "batch/write_run.hpp"

#include "sweep/output_file.hpp"
#include "sweep/write_failed.hpp"

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

namespace korvane::batch {

using namespace korvane::play;
using namespace korvane::sweep;
namespace {

    /// Prints the log, hands the drawing to the pictures if any are asked for, and writes the
    /// files when the run has ended.
    class OutputWriter : public RunObserver
    {
    public:
        OutputWriter(const OutputTable &table, const OutputPaths &paths, RunWatch watch)
            : table_(table)
            , paths_(paths)
            , watch_(watch)
        {
            // Opened before the run, so that one that cannot be opened stops it before it starts.
            const auto outputs = table.outputs();
            files_.resize(outputs.size());
            for (std::size_t i = 0; i < outputs.size(); ++i)
                if (!paths[i].empty() && outputs[i].write)
                    files_[i] = std::make_unique<OutputFile>(
                        paths[i], OutputRole { std::string(outputs[i].option), paths[i] });
        }

        /// "FILE: reason" of the write that failed, if one did.
        const std::string &writeFailure() const { return writeFailure_; }

        void Begin(const World &world) override
        {
            if (table_.WantsPictures(paths_))
                Writing([&] {
                    recorder_ = table_.pictures()->record(world, table_.PicturePaths(paths_));
                });
        }
        void AppendLog(std::string_view line) override
        {
            if (!watch_.log)
                return;
            std::fwrite(line.data(), 1, line.size(), watch_.log);
            std::fputc('\n', watch_.log);
        }
        void ClearMap() override
        {
            if (recorder_)
                recorder_->ClearMap();
        }
        void DrawAllCells() override
        {
            if (recorder_)
                recorder_->DrawAllCells();
        }
        void DrawCell(std::int32_t x, std::int32_t y) override
        {
            if (recorder_)
                recorder_->DrawCell(x, y);
        }
        void DrawChartFrame() override
        {
            if (recorder_)
                Writing([&] { recorder_->DrawChartFrame(); });
        }
        void DrawRound(std::int32_t iRound) override
        {
            if (recorder_)
                recorder_->DrawRound(iRound);
        }
        void RoundFinished(
            const RoundRow &row, const RoundState &state, const World &world) override
        {
            if (recorder_)
                Writing([&] { recorder_->RoundFinished(row, state, world); });
            if (watch_.round)
                watch_.round->store(state.RoundNo, std::memory_order_relaxed);
            if (watch_.played)
                watch_.played->fetch_add(1, std::memory_order_relaxed);
            // A round's line is out when the round is: a long run shows how far it is.
            if (watch_.log && std::fflush(watch_.log) != 0 && GoOn()) {
                const int error = errno;
                Writing([&] { throw WriteFailure("stdout", error); });
            }
        }
        bool GoOn() override
        {
            return !(watch_.stop && watch_.stop->load(std::memory_order_relaxed));
        }
        void End(const World &world, const RunRecord &record) override
        {
            Writing([&] { WriteFiles(world, record); });
        }

    private:
        /// Runs the writing; a write that fails is kept apart from other failures, which the
        /// run's result does not tell apart.
        template <class Write> void Writing(Write &&write)
        {
            try {
                write();
            } catch (const WriteFailed &e) {
                writeFailure_ = e.what();
                throw;
            }
        }

        void WriteFiles(const World &world, const RunRecord &record)
        {
            if (watch_.log && std::fflush(watch_.log) != 0)
                throw WriteFailure("stdout", errno);
            const FinishedRun finished { record, world,
                recorder_ ? recorder_->pictures() : nullptr };
            const auto outputs = table_.outputs();
            for (std::size_t i = 0; i < outputs.size(); ++i) {
                if (!files_[i])
                    continue;
                outputs[i].write(files_[i]->stream(), finished);
                files_[i]->Commit();
            }
            if (recorder_)
                recorder_->Finish();
        }

        const OutputTable &table_;
        const OutputPaths &paths_;
        RunWatch watch_;
        std::vector<std::unique_ptr<OutputFile>> files_;
        std::unique_ptr<PictureRecorder> recorder_;
        std::string writeFailure_;
    };

} // namespace

WrittenRun PlayAndWrite(const NumberedRun &run, EvaluationPath evaluation,
    const OutputTable &outputs, const OutputPaths &paths, RunWatch watch)
{
    WrittenRun written;
    if (watch.stop && watch.stop->load()) {
        written.result.run = run;
        written.result.stopped = true;
        return written;
    }
    try {
        OutputWriter writer(outputs, paths, watch);
        written.result = PlayRun(run, evaluation, writer);
        written.writeFailure = writer.writeFailure();
    } catch (const WriteFailed &e) {
        written.result.run = run;
        written.result.error = e.what();
        written.writeFailure = e.what();
    } catch (const std::exception &e) {
        written.result.run = run;
        written.result.error = e.what();
    }
    return written;
}

} // namespace korvane::batch
