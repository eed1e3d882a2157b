#include <cstdio>

int main()
{
    std::puts("wirecat: the codec is not built yet");
    return 0;
}
