#pragma once
// A port whose far end is the fuzzer's input: what the tool writes is kept,
// what it reads comes from a script of bytes, and bytes can arrive unasked.
#include "link/port.h"

class FuzzPort : public Port
{
public:
    void Open() override { m_open = true; }
    void Close() override { m_open = false; }
    bool Connected() const override { return m_open; }
    void Purge() override { m_incoming.clear(); }
    int Write(const QByteArray& bytes) override
    {
        Written += bytes;
        // The reply arrives once the request is out.
        m_incoming += Reply;
        Reply.clear();
        return int(bytes.size());
    }
    QByteArray ReadWithin(int n, const PortTimeouts&) override
    {
        const QByteArray taken = m_incoming.left(n);
        m_incoming.remove(0, taken.size());
        return taken;
    }
    int BytesWaiting() const override { return int(m_incoming.size()); }

    // Bytes that arrive of their own accord.
    void Arrive(const QByteArray& bytes)
    {
        m_incoming += bytes;
        emit BytesReceived(int(m_incoming.size()));
    }

    QByteArray Reply;   // what answers the next write
    QByteArray Written; // everything written

private:
    bool m_open = true;
    QByteArray m_incoming;
};
