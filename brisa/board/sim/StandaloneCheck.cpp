// Entry point of brisa_sim_board_standalone, a program that exists only to be
// linked: it takes every object of the simulated board and nothing of the
// camera program, so the build fails if the simulation uses the program
// (see brisa/CMakeLists.txt). Running it does nothing.

int main() {
    return 0;
}
