#pragma once

// What /proc tells of a running program and the processes it started: CPU time per process and per
// thread, wake-ups, and memory (PSS and RSS).

#include <string>
#include <vector>

struct HiloProc {
    int tid = 0;
    std::string nombre;     // comm
    long long ticks = 0;    // utime + stime
    long long ns = 0;       // time on a CPU by the scheduler's own count (schedstat), exact to the ns
    long long cambios = 0;  // voluntary + involuntary context switches
};

struct ProcesoProc {
    int pid = 0;
    std::string nombre;   // comm
    long long ticks = 0;  // every thread's, the ended ones' too
    long long pss_kb = 0, rss_kb = 0;
    long long anon_kb =
        0;  // anonymous pages (heaps, stacks): unlike PSS, not lowered by other programs mapping the same files
    std::vector<HiloProc> hilos;
};

// The process and its descendants, the root first.
std::vector<int> familia(int raiz);
// A snapshot of one process (empty name when it is gone).
ProcesoProc leer_proceso(int pid);
std::vector<ProcesoProc> leer_familia(int raiz);

// "load average: 1.0 2.0 3.0" as /proc/loadavg has it.
std::string carga_maquina();
