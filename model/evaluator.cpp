#include "model/evaluator.hpp"

#include "model/impact.hpp"
#include "model/impact_cache.hpp"

namespace korvane {

bool ReferenceEvaluator::BeginMovePhase(const World &, const RunOptions &options)
{
    options_ = options;
    return true;
}

bool ReferenceEvaluator::BeginChangePhase(const World &, const RunOptions &options)
{
    options_ = options;
    return true;
}

const Shortlist<CellPos> &ReferenceEvaluator::MoveShortlist(
    const World &world, CellPos origin, std::int32_t, SearchArea area)
{
    auto &cells = moves_.candidates;
    cells.clear();
    cells.push_back(origin);
    auto consider = [&](CellPos cell) {
        if (CellAt(world, cell).kind == 0)
            cells.push_back(cell);
    };
    if (area.global) {
        for (std::int32_t x = 1; x <= world.Shape.Size; ++x)
            for (std::int32_t y = 1; y <= world.Shape.Size; ++y)
                consider({ x, y });
    } else {
        RingWalk(world.Shape.Size, origin.x, origin.y, area.radius,
            [&](CellPos cell, std::int32_t) { consider(cell); });
    }
    moves_.clear = cells.size() == 1;
    return moves_;
}

double ReferenceEvaluator::MoveValue(
    const World &world, CellPos origin, CellPos cell, std::int32_t kind)
{
    return MoveImpact(world, options_, origin, cell.x, cell.y, kind);
}

const Shortlist<std::int32_t> &ReferenceEvaluator::ChangeShortlist(const World &, CellPos)
{
    kinds_.candidates.clear();
    for (std::int32_t k = 1; k <= KindCount; ++k)
        kinds_.candidates.push_back(k);
    kinds_.clear = false;
    return kinds_;
}

double ReferenceEvaluator::ChangeValue(const World &world, CellPos cell, std::int32_t k)
{
    return ChangeSupport(world, options_, cell.x, cell.y, k);
}

std::unique_ptr<Evaluator> MakeEvaluator(EvaluationPath path)
{
    if (path == EvaluationPath::Fast)
        return std::make_unique<ImpactCache>();
    return std::make_unique<ReferenceEvaluator>();
}

} // namespace korvane
