#include "batch/worker_pool.hpp"

namespace korvane::batch {

std::size_t PoolSize(std::int32_t asked, std::size_t tasks)
{
    const std::size_t wanted = asked > 0 ? static_cast<std::size_t>(asked)
                                         : std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min(tasks, wanted));
}

} // namespace korvane::batch
