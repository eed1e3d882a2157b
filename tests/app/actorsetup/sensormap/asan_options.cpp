// The program and the solver library it loads each carry the same version block, by
// design; AddressSanitizer then still checks every other global for a size mismatch.
extern "C" const char* __asan_default_options()
{
    return "detect_odr_violation=1";
}
