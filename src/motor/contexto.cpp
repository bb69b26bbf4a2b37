#include "motor/contexto.hpp"

#include "comun/texto.hpp"
#include "comun/unicode.hpp"
#include "plataforma/nombres_programa.hpp"

#include <array>
#include <utility>

namespace {

enum class Nombre { Chat, Correo, Documentos, Navegador, Otro };

Nombre por_nombre(std::string_view nombre) {
    static constexpr std::array<std::string_view, 6> chat{"slack.exe",    "teams.exe",    "discord.exe",
                                                          "whatsapp.exe", "telegram.exe", "ms-teams.exe"};
    static constexpr std::array<std::string_view, 3> correo{"outlook.exe", "hxoutlook.exe", "thunderbird.exe"};
    static constexpr std::array<std::string_view, 5> documentos{"notion.exe", "notepad.exe", "onenote.exe",
                                                                "winword.exe", "obsidian.exe"};
    static constexpr std::array<std::string_view, 7> navegadores{
        "arc.exe", "brave.exe", "opera.exe", "chrome.exe", "msedge.exe", "firefox.exe", "vivaldi.exe"};
    auto esta = [&](const auto& lista) {
        for (auto n : lista)
            if (n == nombre) return true;
        return false;
    };
    if (esta(chat)) return Nombre::Chat;
    if (esta(correo)) return Nombre::Correo;
    if (esta(documentos)) return Nombre::Documentos;
    if (esta(navegadores)) return Nombre::Navegador;
    return Nombre::Otro;
}

CategoriaPrograma por_titulo(std::string_view titulo) {
    struct Lista {
        std::initializer_list<std::string_view> textos;
        CategoriaPrograma categoria;
    };
    static const Lista listas[] = {
        {{"whatsapp", "telegram", "messenger", "discord"}, CategoriaPrograma::Chat},
        {{"gmail", "outlook", "correo", "proton mail", "zoho mail"}, CategoriaPrograma::Correo},
        {{"instagram", "facebook", "linkedin", "tiktok", "reddit", "bluesky"}, CategoriaPrograma::Redes},
        {{"notion", "docs.google", "documentos de google", "obsidian"}, CategoriaPrograma::Documentos},
    };
    for (const auto& lista : listas)
        for (auto texto : lista.textos)
            if (titulo.find(texto) != std::string_view::npos) return lista.categoria;
    return CategoriaPrograma::Otros;
}

// A title cut to its first `limite` UTF-16 units.
std::string cortar_unidades(const std::string& texto, std::size_t limite) {
    if (texto.size() <= limite) return texto;  // each byte is at least one unit's worth of text
    const std::u16string unidades = utf8_a_utf16(texto);
    if (unidades.size() <= limite) return texto;
    return utf16_a_utf8(std::u16string_view(unidades).substr(0, limite));
}

}  // namespace

ContextoPrograma ventana_activa(PrimerPlano& primer_plano) {
    DatosPrimerPlano datos = primer_plano.leer();
    ContextoPrograma contexto;
    contexto.titulo = cortar_unidades(datos.titulo, UNIDADES_TITULO);
    if (!datos.ruta.empty() && contar_unidades_utf16(datos.ruta) <= UNIDADES_RUTA) {
        contexto.ruta = std::move(datos.ruta);
        contexto.programa = nombre_de_programa(contexto.ruta);
    }
    return contexto;
}

std::string nombre_de_programa(std::string_view ruta) {
    const auto corte = ruta.find_last_of("/\\");
    return std::string(corte == std::string_view::npos ? ruta : ruta.substr(corte + 1));
}

std::string nombre_para_tono(std::string_view programa) {
    if (auto nombre = nombre_de_tabla_tono(a_minusculas(programa))) return *nombre;
    return std::string(programa);
}

CategoriaPrograma clasificar_programa(std::string_view programa, std::string_view titulo) {
    switch (por_nombre(a_minusculas(nombre_para_tono(programa)))) {
        case Nombre::Chat: return CategoriaPrograma::Chat;
        case Nombre::Correo: return CategoriaPrograma::Correo;
        case Nombre::Documentos: return CategoriaPrograma::Documentos;
        case Nombre::Navegador: return por_titulo(a_minusculas(titulo));
        case Nombre::Otro: break;
    }
    return CategoriaPrograma::Otros;
}

Tono tono_de(CategoriaPrograma categoria) {
    switch (categoria) {
        case CategoriaPrograma::Chat: return "CASUAL";
        case CategoriaPrograma::Correo: return "FORMAL";
        default: return "MEDIO";
    }
}
