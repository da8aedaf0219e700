// The account vault's own cost: sealing, the atomic write and reading back, with
// a protector that stands in for the desktop's secret store.

#include "accounts/account_vault.h"
#include "accounts/credential_protector.h"
#include "accounts/token_seal.h"
#include "common/atomic_file.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace ombrine;

namespace {

// Seals with AES-256-GCM under a key held in memory, as the Linux protector does
// once the store has handed it the key.
class MemoryKeyProtector : public CredentialProtector
{
public:
    QByteArray protect(const QByteArray &secret) override { return seal_token(m_key, secret, "bench"); }
    QByteArray unprotect(const QByteArray &sealed) override { return open_token(m_key, sealed, "bench"); }

private:
    QByteArray m_key = random_seal_key();
};

const std::string TOKEN(300, 'r'); // refresh tokens are a few hundred characters

void BM_VaultSave(benchmark::State &state)
{
    QTemporaryDir dir;
    AccountVault vault(dir.filePath("accounts/bench.dat"), std::make_shared<MemoryKeyProtector>());
    for (auto _ : state)
        vault.save(TOKEN);
}
BENCHMARK(BM_VaultSave)->Unit(benchmark::kMillisecond);

void BM_VaultLoad(benchmark::State &state)
{
    QTemporaryDir dir;
    AccountVault vault(dir.filePath("accounts/bench.dat"), std::make_shared<MemoryKeyProtector>());
    vault.save(TOKEN);
    for (auto _ : state)
        benchmark::DoNotOptimize(vault.load());
}
BENCHMARK(BM_VaultLoad)->Unit(benchmark::kMillisecond);

// The same atomic write without sealing: what the disk's two flushes cost alone.
void BM_AtomicWriteBaseline(benchmark::State &state)
{
    QTemporaryDir dir;
    const QByteArray bytes(50, 'x');
    for (auto _ : state)
        write_file_atomically(dir.filePath("baseline.dat"), bytes, true);
}
BENCHMARK(BM_AtomicWriteBaseline)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
