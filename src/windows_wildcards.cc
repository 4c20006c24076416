// The Windows C runtime expands wildcard patterns (* and ?) in the arguments
// into the matching file names only when the program asks for it; a shell
// does this elsewhere. Without it, "wexal *.txt" would look for a file named
// "*.txt" instead of counting the files that match.
extern "C" {
// NOLINTNEXTLINE(*-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,*-non-const-global-variables)
int _dowildcard = -1;
}
