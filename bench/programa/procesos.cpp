#include "programa/procesos.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

std::string leer(const std::filesystem::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string sin_salto(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// The fields after "(comm)" of a stat line: field 3 (state) is the first.
std::vector<std::string> campos_stat(const std::string& stat) {
    std::vector<std::string> r;
    const auto p = stat.rfind(')');
    if (p == std::string::npos) return r;
    std::istringstream s(stat.substr(p + 1));
    for (std::string c; s >> c;) r.push_back(c);
    return r;
}

long long ticks_de(const std::string& stat) {
    const auto c = campos_stat(stat);  // c[0] is field 3; utime is field 14, stime 15
    if (c.size() < 13) return 0;
    return std::stoll(c[11]) + std::stoll(c[12]);
}

long long valor_kb(const std::string& texto, const std::string& clave) {
    std::istringstream s(texto);
    for (std::string l; std::getline(s, l);)
        if (l.rfind(clave, 0) == 0) return std::stoll(l.substr(clave.size()));
    return 0;
}

}  // namespace

std::vector<int> familia(int raiz) {
    std::vector<int> r = {raiz};
    for (std::size_t i = 0; i < r.size(); ++i) {
        std::error_code e;
        for (const auto& entrada : std::filesystem::directory_iterator("/proc", e)) {
            const std::string nombre = entrada.path().filename();
            if (nombre.find_first_not_of("0123456789") != std::string::npos) continue;
            const auto c = campos_stat(leer(entrada.path() / "stat"));
            if (c.size() > 1 && std::stoi(c[1]) == r[i]) r.push_back(std::stoi(nombre));
        }
    }
    return r;
}

ProcesoProc leer_proceso(int pid) {
    ProcesoProc p;
    const std::filesystem::path base = "/proc/" + std::to_string(pid);
    p.pid = pid;
    p.nombre = sin_salto(leer(base / "comm"));
    if (p.nombre.empty()) return p;
    p.ticks = ticks_de(leer(base / "stat"));
    const std::string rollup = leer(base / "smaps_rollup");
    p.pss_kb = valor_kb(rollup, "Pss:");
    p.rss_kb = valor_kb(rollup, "Rss:");
    p.anon_kb = valor_kb(rollup, "Anonymous:");
    std::error_code e;
    for (const auto& t : std::filesystem::directory_iterator(base / "task", e)) {
        HiloProc h;
        h.tid = std::stoi(t.path().filename().string());
        h.nombre = sin_salto(leer(t.path() / "comm"));
        h.ticks = ticks_de(leer(t.path() / "stat"));
        std::istringstream schedstat(leer(t.path() / "schedstat"));
        schedstat >> h.ns;
        const std::string estado = leer(t.path() / "status");
        h.cambios = valor_kb(estado, "voluntary_ctxt_switches:") + valor_kb(estado, "nonvoluntary_ctxt_switches:");
        p.hilos.push_back(std::move(h));
    }
    return p;
}

std::vector<ProcesoProc> leer_familia(int raiz) {
    std::vector<ProcesoProc> r;
    for (int pid : familia(raiz))
        if (auto p = leer_proceso(pid); !p.nombre.empty()) r.push_back(std::move(p));
    return r;
}

std::string carga_maquina() {
    std::istringstream s(leer("/proc/loadavg"));
    std::string a, b, c;
    s >> a >> b >> c;
    return "load average: " + a + " " + b + " " + c;
}
