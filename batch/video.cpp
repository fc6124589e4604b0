#include "batch/video.hpp"

#include "sweep/output_file.hpp"
#include "sweep/stop_signals.hpp"
#include "sweep/write_failed.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace korvane::batch {

using namespace korvane::sweep;
namespace {

    namespace fs = std::filesystem;

    /// How a program ended: its exit code (-1 if it could not be started or did not exit) and
    /// what it wrote on stderr.
    struct Ended
    {
        int code = -1;
        std::string errors;
    };

    /// Runs the program with the arguments, no shell between, in a process group of its own (a
    /// Ctrl-C stops korvane-batch, which ends its run, not the program in the middle of its
    /// file), with its stderr read into `errors`, and waits for it.
    Ended RunProgram(const fs::path &program, const std::vector<std::string> &arguments)
    {
        std::vector<char *> argv;
        std::string name = program.string();
        argv.push_back(name.data());
        std::vector<std::string> copies = arguments;
        for (std::string &argument : copies)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        Ended ended;
        int errors[2];
        if (::pipe(errors) != 0)
            return ended;
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
        ::posix_spawn_file_actions_addclose(&actions, errors[0]);
        ::posix_spawnattr_init(&attributes);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        ::posix_spawnattr_setpgroup(&attributes, 0);
        pid_t pid = 0;
        const int spawned =
            ::posix_spawn(&pid, name.c_str(), &actions, &attributes, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
        ::close(errors[1]);
        std::optional<ChildGroup> child;
        if (spawned == 0) {
            child.emplace(pid);
            char buffer[4096];
            while (true) {
                const auto n = ::read(errors[0], buffer, sizeof buffer);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                ended.errors.append(buffer, static_cast<std::size_t>(n));
            }
        }
        ::close(errors[0]);
        if (spawned != 0)
            return ended;
        // Waited for before it is reaped, so that a stop never kills another process of its id.
        siginfo_t info {};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0)
            if (errno != EINTR)
                return ended;
        child.reset();
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0)
            if (errno != EINTR)
                return ended;
        ended.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return ended;
    }

    std::string Lower(std::string text)
    {
        for (char &c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return text;
    }

} // namespace

std::optional<fs::path> FindOnPath(const std::string &program)
{
    const char *path = std::getenv("PATH");
    if (!path)
        return std::nullopt;
    const std::string folders = path;
    std::size_t start = 0;
    while (start <= folders.size()) {
        auto colon = folders.find(':', start);
        if (colon == std::string::npos)
            colon = folders.size();
        const std::string folder = folders.substr(start, colon - start);
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / program;
        struct stat info
        {
        };
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)
            && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = colon + 1;
    }
    return std::nullopt;
}

fs::path VideoFrame(const fs::path &folder, std::int32_t frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "%06d.png", static_cast<int>(frame));
    return folder / name;
}

std::vector<std::string> VideoArguments(
    const fs::path &folder, const fs::path &target, const std::string &format)
{
    std::vector<std::string> arguments { "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
        "-framerate", std::to_string(VideoFrameRate), "-f", "image2", "-i",
        (folder / "%06d.png").string() };
    if (format == "mp4")
        arguments.insert(arguments.end(),
            { "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-pix_fmt", "yuv420p" });
    else
        arguments.insert(
            arguments.end(), { "-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse" });
    // The target named as a file, even if it begins with a dash.
    arguments.insert(arguments.end(), { "-f", format, "file:" + target.string() });
    return arguments;
}

void MakeVideo(const fs::path &folder, const std::string &target)
{
    const std::string format =
        Lower(fs::path(target).extension().string()) == ".gif" ? "gif" : "mp4";
    const auto ffmpeg = FindOnPath("ffmpeg");
    if (!ffmpeg)
        throw std::runtime_error("cannot make " + target + ": ffmpeg is not on the PATH");
    // ffmpeg makes the video beside the frames; it is then copied to the target as every output
    // is written, each write checked, so that a full disk is reported with the target's name.
    const fs::path made = folder / ("video." + format);
    // ffmpeg may report a write that failed and still exit with 0: what it says counts too.
    const Ended ended = RunProgram(*ffmpeg, VideoArguments(folder, made, format));
    if (ended.errors.find(std::strerror(ENOSPC)) != std::string::npos)
        throw WriteFailure(made.string(), ENOSPC);
    if (ended.code != 0 || !ended.errors.empty()) {
        const std::string said = ended.errors.substr(0, ended.errors.find('\n'));
        throw std::runtime_error("cannot make " + target + ": ffmpeg failed"
            + (ended.code > 0 ? " with exit code " + std::to_string(ended.code) : std::string())
            + (said.empty() ? std::string() : ": " + said));
    }
    std::ifstream video(made, std::ios::binary);
    if (!video)
        throw std::runtime_error("cannot make " + target + ": ffmpeg made no video");
    OutputFile out(target, OutputRole { "--video", target });
    out.stream() << video.rdbuf();
    out.Commit();
}

} // namespace korvane::batch
