#pragma once

#include <QThread>

#include <functional>
#include <utility>

namespace krtest {

// A thread that runs one function, in place of QThread::create(): that one
// runs the function inside std::call_once, a C++ library call the thread
// checker is told to leave alone, so nothing the function did was checked.
class FunctionThread : public QThread
{
public:
    explicit FunctionThread(std::function<void()> function) : m_function(std::move(function)) {}

protected:
    void run() override { m_function(); }

private:
    std::function<void()> m_function;
};

inline QThread* functionThread(std::function<void()> function)
{
    return new FunctionThread(std::move(function));
}

} // namespace krtest
