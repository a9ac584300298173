/*
 * Wraps the Speex library's wide-band encoder for one stream of frames. open() builds the state
 * and then the bit buffer, encode() turns one frame into bytes, and close() undoes whatever part
 * of open() was reached, so it serves reopening, a failed open and destruction alike.
 */
#include "vspeexwbencoder.h"

#include <QDebug>

#include <speex/speex.h>


VSpeexWbEncoder::~VSpeexWbEncoder()
{
    close();
}

void VSpeexWbEncoder::close()
{
    if (m_bitsInit) {
        speex_bits_destroy(&m_bits);
        m_bitsInit = false;
    }
    if (m_state) {
        speex_encoder_destroy(m_state);
        m_state = nullptr;
    }
    m_frameSize = 0;
}

bool VSpeexWbEncoder::open(int quality)
{
    close();
    m_state = speex_encoder_init(&speex_wb_mode);
    if (!m_state) {
        qDebug() << "speex encoder init failed";
        return false;
    }
    int q = quality;
    speex_encoder_ctl(m_state, SPEEX_SET_QUALITY, &q);
    qDebug() << "speex set quality:" << quality;
    int frameSize = 0;
    speex_encoder_ctl(m_state, SPEEX_GET_FRAME_SIZE, &frameSize);
    qDebug() << "speex frame size:" << frameSize;
    if (frameSize <= 0) {
        // A frame of no samples would never leave the queue.
        qDebug() << "speex frame size unusable:" << frameSize;
        close();
        return false;
    }
    m_frameSize = frameSize;
    speex_bits_init(&m_bits);
    m_bitsInit = true;
    qDebug() << "Speex Encoder Created:" << m_state;
    return true;
}

int VSpeexWbEncoder::encode(float* frame, char* out, int maxBytes)
{
    if (!m_state || maxBytes <= 0)
        return 0;
    // The bit buffer is reused between calls; without this reset a packet would still carry the
    // bits of the frames before it.
    speex_bits_reset(&m_bits);
    speex_encode(m_state, frame, &m_bits);
    return speex_bits_write(&m_bits, out, maxBytes);
}
