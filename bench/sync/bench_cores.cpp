// How much work the machine's cores do together: the same busy loop on one
// thread and then on two at once. On two independent cores both take about
// as long; the ratio printed is the throughput of two threads against one
// (2.0 on two real cores). It bounds what any two-thread pipeline can hide.

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

void spin()
{
    volatile unsigned long sum = 0;
    for (unsigned long i = 0; i < 800000000UL; ++i)
        sum = sum + i;
}

double seconds(void (*body)())
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main()
{
    const double one = seconds(spin);
    const double two = seconds([] {
        std::thread a(spin);
        std::thread b(spin);
        a.join();
        b.join();
    });
    std::printf("one thread %.2f s, two threads %.2f s: two threads do %.2f x the work of one\n", one, two,
                2 * one / two);
    return 0;
}
