#include "plataforma/nombres_programa.hpp"

#include <array>
#include <utility>

namespace {

// Linux programs under the names the tone table has for their Windows builds.
constexpr std::array<std::pair<std::string_view, std::string_view>, 27> NOMBRES_DE_ESCRITORIO{{
    {"firefox", "firefox.exe"},
    {"firefox-esr", "firefox.exe"},
    {"firefox-bin", "firefox.exe"},
    {"chrome", "chrome.exe"},
    {"google-chrome", "chrome.exe"},
    {"google-chrome-stable", "chrome.exe"},
    {"chromium", "chrome.exe"},
    {"chromium-browser", "chrome.exe"},
    {"brave", "brave.exe"},
    {"brave-browser", "brave.exe"},
    {"msedge", "msedge.exe"},
    {"microsoft-edge", "msedge.exe"},
    {"vivaldi-bin", "vivaldi.exe"},
    {"vivaldi", "vivaldi.exe"},
    {"opera", "opera.exe"},
    {"thunderbird", "thunderbird.exe"},
    {"thunderbird-bin", "thunderbird.exe"},
    {"slack", "slack.exe"},
    {"discord", "discord.exe"},
    {"telegram", "telegram.exe"},
    {"telegram-desktop", "telegram.exe"},
    {"teams", "teams.exe"},
    {"teams-for-linux", "teams.exe"},
    {"whatsapp", "whatsapp.exe"},
    {"obsidian", "obsidian.exe"},
    {"notion-app", "notion.exe"},
    {"gedit", "notepad.exe"},
}};

}  // namespace

std::optional<std::string> nombre_de_tabla_tono(std::string_view programa) {
    for (const auto& [escritorio, tabla] : NOMBRES_DE_ESCRITORIO)
        if (programa == escritorio) return std::string(tabla);
    return std::nullopt;
}
