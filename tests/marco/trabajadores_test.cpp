#include "marco/trabajadores.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

// A task that waits does not hold up the next one: the pool grows.
TEST(Trabajadores, UnaTareaBloqueadaNoDetieneLaSiguiente) {
    std::promise<void> soltar;
    std::shared_future<void> soltada = soltar.get_future().share();
    std::promise<void> segunda;
    std::atomic<int> hechas{0};
    {
        marco::Trabajadores t(4);
        ASSERT_TRUE(t.enviar([&] {
            soltada.wait();
            ++hechas;
        }));
        ASSERT_TRUE(t.enviar([&] {
            segunda.set_value();
            ++hechas;
        }));
        EXPECT_EQ(segunda.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        ASSERT_TRUE(t.enviar([] { throw 1; }));  // caught in the worker
        soltar.set_value();
    }  // waits for the tasks under way
    EXPECT_EQ(hechas.load(), 2);
}

}  // namespace
