#include "batch/video.hpp"

#include "batch/output_file.hpp"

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
namespace {

    namespace fs = std::filesystem;

    /// Runs the program with the arguments, no shell between, and waits for it: its exit code,
    /// or -1 if it could not be started or did not exit.
    int RunProgram(const fs::path &program, const std::vector<std::string> &arguments)
    {
        std::vector<char *> argv;
        std::string name = program.string();
        argv.push_back(name.data());
        std::vector<std::string> copies = arguments;
        for (std::string &argument : copies)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, name.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            return -1;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0)
            if (errno != EINTR)
                return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    const int code = RunProgram(*ffmpeg, VideoArguments(folder, made, format));
    if (code != 0)
        throw std::runtime_error("cannot make " + target + ": ffmpeg failed"
            + (code > 0 ? " with exit code " + std::to_string(code) : std::string()));
    std::ifstream video(made, std::ios::binary);
    if (!video)
        throw std::runtime_error("cannot make " + target + ": ffmpeg made no video");
    OutputFile out(target);
    out.stream() << video.rdbuf();
    out.Commit();
}

} // namespace korvane::batch
