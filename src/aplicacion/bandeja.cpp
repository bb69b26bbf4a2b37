#include "aplicacion/bandeja.hpp"

#include "comun/texto.hpp"
#include "datos/ajustes.hpp"
#include "datos/carpeta.hpp"
#include "datos/historial.hpp"
#include "plataforma/autoarranque.hpp"

#include <fmt/format.h>

#include <limits>

namespace {

bool arranque_activo(Autoarranque* autoarranque) {
    if (!autoarranque) return false;
    auto activo = autoarranque->activo();
    return activo.ok() && *activo;
}

}  // namespace

std::vector<std::string> dictados_recientes(std::size_t limite) {
    auto ruta = ruta_historial();
    if (!ruta) return {};
    auto base = abrir_base(*ruta);
    if (!base) return {};
    auto filas = ultimos_dictados(*base, std::int64_t(limite));
    if (!filas) return {};
    return textos_de_filas(*filas);
}

std::vector<std::string> textos_de_filas(const std::vector<Dictado>& filas) {
    std::vector<std::string> textos;
    textos.reserve(filas.size());
    for (const auto& f : filas) textos.push_back(f.texto);
    return textos;
}

std::string etiqueta_reciente(const std::string& texto) {
    auto escalares = utf8_a_escalares(texto);
    if (escalares.size() <= LARGO_ETIQUETA_RECIENTE) return texto;
    escalares.resize(LARGO_ETIQUETA_RECIENTE - 1);
    escalares.push_back(U'\u2026');
    return escalares_a_utf8(escalares);
}

std::uint64_t indice_de_reciente(const std::string& resto) {
    std::string_view cifras = resto;
    if (!cifras.empty() && cifras.front() == '+') cifras.remove_prefix(1);
    if (cifras.empty()) return 0;
    std::uint64_t valor = 0;
    for (char c : cifras) {
        if (c < '0' || c > '9') return 0;
        std::uint64_t d = std::uint64_t(c - '0');
        if (valor > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return 0;
        valor = valor * 10 + d;
    }
    return valor;
}

Bandeja::Bandeja(ServiciosBandeja servicios) : servicios_(std::move(servicios)) {}

std::vector<EntradaMenu> Bandeja::menu_bandeja() const {
    using Tipo = EntradaMenu::Tipo;
    std::vector<EntradaMenu> menu;
    menu.push_back({Tipo::Elemento, "abrir", "Abrir Sibra", true, false});
    bool marcada = arranque_activo(servicios_.autoarranque.get());
    menu.push_back({Tipo::Separador, "", "", true, false});
    auto recientes = servicios_.recientes ? servicios_.recientes(RECIENTES_BANDEJA) : std::vector<std::string>();
    if (!recientes.empty()) {
        menu.push_back({Tipo::Elemento, "titulo-rec", "Copiar un dictado reciente", false, false});
        for (std::size_t i = 0; i < recientes.size(); ++i)
            menu.push_back({Tipo::Elemento, fmt::format("rec-{}", i), etiqueta_reciente(recientes[i]), true, false});
        menu.push_back({Tipo::Separador, "", "", true, false});
    }
    menu.push_back({Tipo::Casilla, "arranque", "Arrancar con Windows", true, marcada});
    menu.push_back({Tipo::Separador, "", "", true, false});
    menu.push_back({Tipo::Elemento, "salir", "Salir", true, false});
    return menu;
}

void Bandeja::al_elegir(const std::string& id) {
    if (id == "arranque") {
        alternar_arranque();
        refrescar();
    } else if (id == "abrir") {
        if (servicios_.mostrar_principal) servicios_.mostrar_principal();
    } else if (id == "salir") {
        if (servicios_.salir) servicios_.salir();
    } else if (id.rfind("rec-", 0) == 0) {
        copiar_reciente(indice_de_reciente(id.substr(4)));
    }
}

void Bandeja::refrescar() {
    IconoBandeja* icono = nullptr;
    {
        std::lock_guard candado(mutex_);
        icono = icono_.get();
    }
    if (!icono) return;
    // A failed rebuild keeps the old menu.
    (void)icono->poner_menu(menu_bandeja());
}

void Bandeja::copiar_reciente(std::uint64_t indice) {
    auto recientes = servicios_.recientes ? servicios_.recientes(RECIENTES_BANDEJA) : std::vector<std::string>();
    if (indice < recientes.size() && servicios_.copiar) servicios_.copiar(recientes[indice]);
}

void Bandeja::alternar_arranque() {
    auto* autoarranque = servicios_.autoarranque.get();
    if (!autoarranque) return;
    bool estaba = arranque_activo(autoarranque);
    (void)(estaba ? autoarranque->desactivar() : autoarranque->activar());
    auto ahora = autoarranque->activo();
    bool nuevo = ahora.ok() ? *ahora : !estaba;
    if (servicios_.guardar_ajustes) (void)servicios_.guardar_ajustes(json{{"arranque", nuevo}});
}

void Bandeja::poner_icono(std::unique_ptr<IconoBandeja> icono) {
    std::lock_guard candado(mutex_);
    icono_ = std::move(icono);
}

IconoBandeja* Bandeja::icono() {
    std::lock_guard candado(mutex_);
    return icono_.get();
}
