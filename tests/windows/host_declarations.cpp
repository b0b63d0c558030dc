// The exports of both libraries as a host declares them: its IA is a union, its RSDATA a struct,
// and the link module's first argument a long. Compiled by a compiler other than the one that
// built the libraries (clang for Microsoft's ABI, and the MinGW g++ for its own) only to read the
// decorated name of each function; the bodies do nothing.
union IA {
    unsigned char bytes[8];
};

struct RSDATA {
    unsigned char bytes[8];
};

int Open_yyy(int&, char*, int&, int&, int&) {
    return 0;
}
int Close_yyy() {
    return 0;
}
int Set_yyy(IA&, int&, int&, RSDATA*, unsigned char*) {
    return 0;
}
int Check_yyy(IA&, int&, int&, char*) {
    return 0;
}
int Get_yyy(IA&, int&, int&, RSDATA*, char*, int&) {
    return 0;
}
int zCompare_yyy(IA&, IA&, int&) {
    return 0;
}

int OpenMedia(long&) {
    return 0;
}
int CloseMedia(long&) {
    return 0;
}
int StartMedia(long&) {
    return 0;
}
int StopMedia(long&) {
    return 0;
}
int WriteMedia(long&, char*, int, int&) {
    return 0;
}
int ReadMedia(long&, char*, int, int&) {
    return 0;
}
int ReadMediaDiagnostics(long&, char*, int, int&) {
    return 0;
}
