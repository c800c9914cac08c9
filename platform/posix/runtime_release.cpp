// Built only into the Linux plug-in binary when it carries its own (static, hidden) C++
// runtime: gives back, when the library is unloaded, the memory that runtime takes at load.
// Hosts that scan in-process load and unload a plug-in many times; without this each cycle
// would keep the runtime's emergency exception-handling pool (72,704 bytes on x86-64).

// The runtime's own hook for releasing that pool, the one memory checkers call at exit. Here it
// is the copy linked into this library, not the host's.
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

// [any thread] (the one that unloads the library) Runs after the last use of the runtime by
// this library's code: no exception can be thrown through it any more.
__attribute__((destructor)) void releaseRuntimeMemory() {
    __gnu_cxx::__freeres();
}

} // namespace
