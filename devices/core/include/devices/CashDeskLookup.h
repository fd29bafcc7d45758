#pragma once

#include <cstdint>
#include <optional>

class FbConnection;

// Reads the fiscal register kind (SPR_KASSA.IS_KKM) of a cash desk.
class CashDeskLookup {
public:
    virtual ~CashDeskLookup() = default;
    // IS_KKM of the desk (a null column reads as 0); nothing when the desk has no row.
    virtual std::optional<int32_t> isKkm(int32_t idKassa) = 0;
};

// The lookup on the program's connection and its default transaction.
class FbCashDeskLookup : public CashDeskLookup {
public:
    explicit FbCashDeskLookup(FbConnection& conn) : m_conn(conn) {}
    std::optional<int32_t> isKkm(int32_t idKassa) override;

private:
    FbConnection& m_conn;
};
