#pragma once

// The simulated car: which modules hear a request and what each answers, as
// whole messages (the adapter splits them into frames and prints them).

#include "scenario.h"

#include <QByteArrayView>
#include <vector>

namespace elmsim {

// J1850 is VPW; the K-line buses (ISO 9141-2, ISO 14230 KWP) and J1850 PWM carry
// three header bytes like it and answer the same way, one service message per frame.
enum class Bus { Can11, Can29, J1850, J1850Pwm, Iso9141, Kwp };

inline bool isCan(Bus bus) {
    return bus == Bus::Can11 || bus == Bus::Can29;
}

struct Answer {
    int ecu = 0;
    // CAN: the response id; other buses: the three header bytes (priority or format, target, source).
    uint32_t header = 0;
    QByteArray data;
};

class Vehicle {
public:
    explicit Vehicle(std::vector<Ecu> ecus);

    // The answers of every module addressed by `header`, in module order.
    // Modules off CAN may answer with several messages (VIN, several trouble codes).
    std::vector<Answer> request(QByteArrayView data, Bus bus, uint32_t header);

    const std::vector<Ecu>& ecus() const { return m_ecus; }

private:
    std::vector<Ecu> m_ecus;
};

// SAE J1850 CRC-8 (polynomial 0x1D, initial 0xFF, inverted), the last byte of every frame.
uint8_t j1850Crc(QByteArrayView bytes);
// ISO 9141-2 and ISO 14230 checksum: the sum of the bytes, modulo 256.
uint8_t kLineChecksum(QByteArrayView bytes);

} // namespace elmsim
