#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The program's windows as assistive technology sees them (AT-SPI; WebKit exposes the pages' elements),
// and a user's pointer and keyboard on them: elements are found by role and name, clicked at their centre
// and typed into through XTest.

struct Elemento {
    std::string rol;     // AT-SPI role name: "push button", "entry", "password text", "heading", "section"...
    std::string nombre;  // accessible name: label, aria-label or content
    std::string id;      // the page element's id, when it has one
    std::string texto;   // its own text, for elements with text
    std::vector<std::string> dentro_de;     // the ids of its ancestors, nearest first
    int x = 0, y = 0, ancho = 0, alto = 0;  // on the screen
    bool enfocado = false;
    bool activo = true;  // not disabled

    bool en(const std::string& id_ancestro) const;
};

// Every element on show in the windows of the program with this process id, in tree order; empty when
// the accessibility bus or the program cannot be reached. All AT-SPI calls run on one thread of their own.
std::vector<Elemento> elementos_de(int pid);

// Waits until an element that satisfies `condicion` is on show, usable and still (the same rectangle on
// two reads in a row: pop-up cards and the island grow in with an animation).
std::optional<Elemento> esperar_elemento(int pid, const std::function<bool(const Elemento&)>& condicion,
                                         std::chrono::milliseconds plazo = std::chrono::seconds(10));

// Role and name, the name compared from its start ("Entrar" matches "Entrar →").
std::function<bool(const Elemento&)> rol_y_nombre(std::string rol, std::string nombre);

// One line per element, for failure messages.
std::string describir(const std::vector<Elemento>& elementos);

// A left click at the element's centre, the pointer moved there first as a user's would be.
bool pulsar(const Elemento& elemento);
// Types into whatever has the keyboard focus.
bool escribir(const std::string& texto);
