#include "aplicacion/minisign.hpp"

#include "comun/base64.hpp"
#include "plataforma/firmas.hpp"

#include <optional>
#include <vector>

namespace {

constexpr std::string_view COMENTARIO = "untrusted comment:";
constexpr std::string_view COMENTARIO_FIRMADO = "trusted comment: ";

// The file's text: as given when it already starts as a minisign file does, else its Base64 decoding.
std::optional<std::string> texto_de(std::string_view valor) {
    while (!valor.empty() && (valor.back() == '\n' || valor.back() == '\r' || valor.back() == ' '))
        valor.remove_suffix(1);
    while (!valor.empty() && (valor.front() == ' ' || valor.front() == '\n' || valor.front() == '\r'))
        valor.remove_prefix(1);
    if (valor.substr(0, COMENTARIO.size()) == COMENTARIO) return std::string(valor);
    return de_base64(valor);
}

std::vector<std::string> lineas(const std::string& texto) {
    std::vector<std::string> salida;
    std::size_t inicio = 0;
    while (inicio <= texto.size()) {
        std::size_t fin = texto.find('\n', inicio);
        if (fin == std::string::npos) fin = texto.size();
        std::string linea = texto.substr(inicio, fin - inicio);
        if (!linea.empty() && linea.back() == '\r') linea.pop_back();
        salida.push_back(std::move(linea));
        inicio = fin + 1;
    }
    while (!salida.empty() && salida.back().empty()) salida.pop_back();
    return salida;
}

struct ClavePublica {
    std::string id;     // 8 bytes
    std::string bytes;  // 32 bytes
};

Resultado<ClavePublica> leer_clave(std::string_view valor) {
    auto texto = texto_de(valor);
    if (!texto) return fallo("la clave de actualización no es válida");
    auto ls = lineas(*texto);
    // A lone key line is accepted too; otherwise the comment line comes first.
    if (ls.empty() || ls.size() > 2 || (ls.size() == 2 && ls[0].substr(0, COMENTARIO.size()) != COMENTARIO))
        return fallo("la clave de actualización no es válida");
    auto bytes = de_base64(ls.back());
    if (!bytes || bytes->size() != 42 || bytes->substr(0, 2) != "Ed")
        return fallo("la clave de actualización no es válida");
    return ClavePublica{bytes->substr(2, 8), bytes->substr(10, 32)};
}

}  // namespace

Hecho verificar_minisign(Firmas& firmas, std::string_view clave_texto, std::string_view firma_texto,
                         std::string_view contenido) {
    auto clave = leer_clave(clave_texto);
    if (!clave) return clave.fallo();

    auto texto = texto_de(firma_texto);
    if (!texto) return fallo("la firma del paquete no se puede leer");
    auto ls = lineas(*texto);
    if (ls.size() != 4 || ls[0].substr(0, COMENTARIO.size()) != COMENTARIO ||
        ls[2].substr(0, COMENTARIO_FIRMADO.size()) != COMENTARIO_FIRMADO)
        return fallo("la firma del paquete no se puede leer");
    auto firma = de_base64(ls[1]);
    auto global = de_base64(ls[3]);
    if (!firma || firma->size() != 74 || !global || global->size() != 64)
        return fallo("la firma del paquete no se puede leer");

    std::string algoritmo = firma->substr(0, 2);
    if (algoritmo != "Ed" && algoritmo != "ED") return fallo("la firma del paquete usa un algoritmo desconocido");
    if (firma->substr(2, 8) != clave->id) return fallo("la firma del paquete es de otra clave");

    std::string firma_sola = firma->substr(10, 64);
    bool valida = algoritmo == "ED" ? firmas.verificar_ed25519(clave->bytes, firmas.blake2b_512(contenido), firma_sola)
                                    : firmas.verificar_ed25519(clave->bytes, contenido, firma_sola);
    if (!valida) return fallo("la firma del paquete no es válida");

    std::string comentario = ls[2].substr(COMENTARIO_FIRMADO.size());
    if (!firmas.verificar_ed25519(clave->bytes, firma_sola + comentario, *global))
        return fallo("el comentario firmado del paquete no es válido");
    return {};
}
