// Placeholder until the Windows adapter lands.
#include "jet/OsFile.h"
namespace jet {
namespace {
Error notYet() { return makeError(Errc::Io, "not available"); }
}  // namespace
Result<std::unique_ptr<OsFile>> OsFile::open(const std::string&, bool, FaultInjector*) { return notYet(); }
Result<std::unique_ptr<OsFile>> OsFile::create(const std::string&, FaultInjector*) { return notYet(); }
Result<std::unique_ptr<OsFile>> OsFile::replace(const std::string&, FaultInjector*, unsigned) { return notYet(); }
OsFile::~OsFile() = default;
Result<std::uint64_t> OsFile::size() const { return notYet(); }
Result<unsigned> OsFile::permissions() const { return notYet(); }
Result<void> OsFile::read(std::uint64_t, void*, std::size_t) const { return notYet(); }
Result<std::size_t> OsFile::readUpTo(std::uint64_t, void*, std::size_t) const { return notYet(); }
Result<void> OsFile::write(std::uint64_t, const void*, std::size_t) { return notYet(); }
Result<void> OsFile::sync() { return notYet(); }
Result<void> OsFile::truncate(std::uint64_t) { return notYet(); }
Result<void> OsFile::lock(Lock, std::chrono::milliseconds) { return notYet(); }
void OsFile::unlock() {}
Result<bool> OsFile::exists(const std::string&) { return notYet(); }
Result<void> OsFile::unlink(const std::string&, FaultInjector*) { return notYet(); }
bool OsFile::folderWritable(const std::string&) { return false; }
Result<void> OsFile::syncDirectory(const std::string&, FaultInjector*) { return notYet(); }
}  // namespace jet
