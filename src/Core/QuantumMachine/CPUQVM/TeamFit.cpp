// The default team's size: the rule, and the system's answers it needs.
#include "Core/QuantumMachine/CPUQVM/TeamFit.h"

#include <dirent.h>
#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Kelvara3 {

namespace {

// A whole positive number written in full (no sign, no fraction); 0 otherwise.
unsigned long long positive_number(const std::string& text) {
    // Eighteen digits stay below 10^18, so neither this loop nor the sum in quota_cpus can
    // overflow 64 bits. A longer number gives 0, just as a malformed one does.
    if (text.empty() || text.size() > 18) return 0;
    unsigned long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<unsigned long long>(c - '0');
    }
    return value;
}

// Needed before positive_number, which rejects every non-digit, even the newline that ends a
// control file's text.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The file's text, or nothing when it cannot be read.
bool read_text(const std::string& path, std::string& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// The directories from `path` (below `root`) up to `root` itself.
std::vector<std::string> up_to_root(const std::string& root, std::string path) {
    std::vector<std::string> out;
    // For the path "/a/b" this lists root/a/b, then root/a; the root is added once after the loop,
    // also for an empty path or "/".
    while (!path.empty() && path != "/") {
        out.push_back(root + path);
        const auto slash = path.find_last_of('/');
        path = slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    out.push_back(root);
    return out;
}

bool lists_cpu_controller(const std::string& controllers) {
    std::istringstream list(controllers);
    std::string name;
    while (std::getline(list, name, ',')) {
        // Whole names are compared, so "cpuset" or "cpuacct" alone does not match, while
        // "cpu,cpuacct" does.
        if (name == "cpu") return true;
    }
    return false;
}

}  // namespace

// Rounds up, so a quota of 150000 in a period of 100000 gives 2 CPUs. 0 means no limit: "max" and
// "-1" end there because they are not plain digits.
std::size_t quota_cpus(const std::string& quota, const std::string& period) {
    const unsigned long long q = positive_number(trimmed(quota));
    const unsigned long long p = positive_number(trimmed(period));
    if (q == 0 || p == 0) return 0;
    return static_cast<std::size_t>((q + p - 1) / p);
}

std::size_t cpu_max_cpus(const std::string& cpu_max) {
    std::istringstream fields(cpu_max);
    std::string quota, period, rest;
    // Exactly two fields are accepted; a missing or a third one gives 0, no limit.
    if (!(fields >> quota >> period) || (fields >> rest)) return 0;
    return quota_cpus(quota, period);
}

// The tightest limit wins: a runtime count of 16, 8 CPUs in the affinity mask and a cpu.max of
// "200000 100000" give 2. A count the user chose skips the limits, and the result is at least 1.
std::size_t fitted_team(const TeamFacts& facts) {
    const std::size_t runtime = std::max<std::size_t>(1, facts.runtime_threads);
    if (facts.chosen) return runtime;
    std::size_t cpus = facts.affinity_cpus != 0 ? facts.affinity_cpus : runtime;
    for (const std::string& text : facts.cpu_max) {
        const std::size_t q = cpu_max_cpus(text);
        if (q != 0) cpus = std::min(cpus, q);
    }
    for (const auto& pair : facts.cfs_quota_period) {
        const std::size_t q = quota_cpus(pair.first, pair.second);
        if (q != 0) cpus = std::min(cpus, q);
    }
    return std::max<std::size_t>(1, std::min(runtime, cpus));
}

CpuTimes cpu_times(const std::string& stat_line) {
    std::istringstream fields(stat_line);
    std::string name;
    // user nice system idle iowait irq softirq steal
    std::string text[8];
    CpuTimes out;
    if (!(fields >> name) || name != "cpu") return out;
    unsigned long long value[8] = {};
    for (int i = 0; i < 8; ++i) {
        if (!(fields >> text[i])) return out;
        value[i] = positive_number(text[i]);
        // positive_number returns 0 for a true zero and for bad text alike, so the text itself
        // tells them apart.
        if (value[i] == 0 && text[i] != "0") return out;
        out.total += value[i];
    }
    // Idle, iowait and steal time enter only the total, which measures how long the look lasted.
    out.normal = value[0] + value[2] + value[5] + value[6];
    out.niced = value[1];
    out.valid = true;
    return out;
}

// The differences taken in free_cpus are unsigned, so a counter that went backwards must be
// refused here. The look must also span two ticks per CPU, 16 on 8 CPUs, or the shares would be
// too coarse.
bool weighable(const LoadLook& look, std::size_t online_cpus) {
    const unsigned long long least_ticks = 2 * static_cast<unsigned long long>(online_cpus);
    const CpuTimes& a = look.before;
    const CpuTimes& b = look.after;
    return a.valid && b.valid && b.total >= a.total + least_ticks && b.normal >= a.normal && b.niced >= a.niced;
}

// Example with 8 CPUs: 5 tasks running, own_ready 3 and team_workers 7 leave 2 others. If normal
// time grew by 300 ticks, 100 of them our own, and niced time by 200, then 200 of the others' 400
// ticks are normal: 2 * 200 / 400 = 1 CPU held, 7 free. A load line that cannot be read counts
// every CPU as free.
std::size_t free_cpus(const LoadLook& look, std::size_t online_cpus) {
    std::istringstream fields(look.loadavg);
    std::string one, five, fifteen, tasks;
    if (!(fields >> one >> five >> fifteen >> tasks)) return online_cpus;
    const auto slash = tasks.find('/');
    if (slash == std::string::npos) return online_cpus;
    const unsigned long long running = positive_number(tasks.substr(0, slash));
    if (running == 0) return online_cpus;
    // The calling thread is among the ready ones and is subtracted separately below. The cap
    // leaves ready threads beyond the team's workers counted as others.
    const unsigned long long workers =
        look.own_ready > 1 ? std::min<unsigned long long>(look.own_ready - 1, look.team_workers) : 0;
    double others = running > 1 + workers ? static_cast<double>(running - 1 - workers) : 0.0;
    const CpuTimes& a = look.before;
    const CpuTimes& b = look.after;
    if (weighable(look, online_cpus)) {
        const unsigned long long normal = b.normal - a.normal;
        // Capped because the two counts may disagree by some ticks, and the others' share must not
        // turn negative.
        const double own = static_cast<double>(std::min(normal, look.own_ticks));
        const double others_normal = static_cast<double>(normal) - own;
        const double busy = others_normal + static_cast<double>(b.niced - a.niced);
        // No time of others at all: the load has only just come; it counts.
        if (busy > 0.0) others *= others_normal / busy;
    }
    const auto held = static_cast<std::size_t>(others + 0.5);
    return held >= online_cpus ? 0 : online_cpus - held;
}

bool thread_count_in_environment() {
    const char* env = std::getenv("OMP_NUM_THREADS");
    return env != nullptr && *env != '\0';
}

// The command name in parentheses may itself hold spaces or ")", so the state is sought after the
// last one: "12 (a) b) R 1" gives R.
char task_state(const std::string& stat_text) {
    const auto close = stat_text.rfind(')');
    if (close == std::string::npos || close + 2 >= stat_text.size() || stat_text[close + 1] != ' ') return 0;
    return stat_text[close + 2];
}

std::size_t own_ready_threads() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return 0;
    std::size_t ready = 0;
    std::string text;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        // A thread that ends between the listing and this read fails to open and is simply not
        // counted.
        if (read_text(std::string("/proc/self/task/") + entry->d_name + "/stat", text) && task_state(text) == 'R') {
            ++ready;
        }
    }
    closedir(tasks);
    return ready;
}

TeamFacts read_team_facts(std::size_t runtime_default) {
    TeamFacts facts;
    facts.runtime_threads = static_cast<std::size_t>(std::max(1, omp_get_max_threads()));
    // A count that differs from runtime_default also marks the user's choice, such as one set by
    // omp_set_num_threads.
    facts.chosen = thread_count_in_environment() || facts.runtime_threads != runtime_default;
    cpu_set_t set;
    CPU_ZERO(&set);
    // On failure the field is left as it was; fitted_team uses the runtime's count where it is 0.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        facts.affinity_cpus = static_cast<std::size_t>(CPU_COUNT(&set));
    }
    // Each line of /proc/self/cgroup: hierarchy id, controllers, path. The
    // unified (v2) hierarchy has id 0 and no controllers.
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        const auto first = line.find(':');
        // Only the first two colons split the line, so a path may contain more of them.
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        std::string text;
        if (controllers.empty()) {
            // A parent group's quota binds its children too, so each level up to the mount is
            // read.
            for (const std::string& dir : up_to_root("/sys/fs/cgroup", path)) {
                if (read_text(dir + "/cpu.max", text)) facts.cpu_max.push_back(text);
            }
        } else if (lists_cpu_controller(controllers)) {
            // The controller may be mounted under either name. If both lead to the same directory,
            // the repeated pairs do not change the minimum.
            for (const char* mount : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"}) {
                for (const std::string& dir : up_to_root(mount, path)) {
                    std::string period;
                    if (read_text(dir + "/cpu.cfs_quota_us", text) &&
                        read_text(dir + "/cpu.cfs_period_us", period)) {
                        facts.cfs_quota_period.emplace_back(text, period);
                    }
                }
            }
        }
    }
    return facts;
}

}  // namespace Kelvara3
