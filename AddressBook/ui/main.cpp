/*
 * The program's entry point: QuillmereMain does the work and supplies the exit code.
 */
#include "AddressBook/ui/quillmere_app.h"

int main(int argc, char** argv) {
    return QuillmereMain(argc, argv);
}
