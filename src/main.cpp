#include "aplicacion/arranque.hpp"

int main(int argc, char** argv) { return ejecutar(argc, argv); }
