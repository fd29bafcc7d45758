// Pictures of the pages, drawn by the painter: PNG, JPEG and BMP through Qt's writers, GIF by
// its own encoder (Qt reads GIF but does not write it), TIFF through libtiff, which also puts
// all pages in one file.
#include "ExportCommon.h"
#include "report/ReportError.h"
#include "report/ReportPainter.h"
#include "report/ReportText.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <tiffio.h>

#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace brindova::report::exporting {

namespace {

// ---------------------------------------------------------------- GIF

// GIF89a of one picture in at most 256 colours, its pixels LZW-coded.
class GifWriter {
public:
    QByteArray encode(const QImage& source) {
        // The format keeps its sizes in 16 bits.
        if (source.width() > 0xFFFF || source.height() > 0xFFFF)
            throw ReportError(text("Рисунок GIF не может быть больше 65535 точек в ширину или "
                                   "высоту; выберите меньшее разрешение"));
        // Few colours (text on white) keep their own palette; more are dithered to a cube.
        const QImage image = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        QVector<QRgb> palette = image.colorTable();
        int bits = 1;
        while ((1 << bits) < palette.size())
            ++bits;
        palette.resize(1 << bits);
        m_out = "GIF89a";
        u16(quint16(image.width()));
        u16(quint16(image.height()));
        m_out.append(char(0x80 | ((bits - 1) << 4) | (bits - 1))); // global table of 2^bits
        m_out.append(char(0));
        m_out.append(char(0));
        for (QRgb c : palette) {
            m_out.append(char(qRed(c)));
            m_out.append(char(qGreen(c)));
            m_out.append(char(qBlue(c)));
        }
        m_out.append(',');
        u16(0);
        u16(0);
        u16(quint16(image.width()));
        u16(quint16(image.height()));
        m_out.append(char(0));
        const int minCode = std::max(2, bits);
        m_out.append(char(minCode));
        lzw(image, minCode);
        m_out.append(char(0)); // no more data blocks
        m_out.append(';');
        return m_out;
    }

private:
    void u16(quint16 v) {
        m_out.append(char(v & 0xFF));
        m_out.append(char(v >> 8));
    }
    void put(int code, int size) {
        m_acc |= quint32(code) << m_accBits;
        m_accBits += size;
        while (m_accBits >= 8) {
            m_block.append(char(m_acc & 0xFF));
            m_acc >>= 8;
            m_accBits -= 8;
            if (m_block.size() == 255)
                flushBlock();
        }
    }
    void flushBlock() {
        if (m_block.isEmpty())
            return;
        m_out.append(char(m_block.size()));
        m_out.append(m_block);
        m_block.clear();
    }
    void lzw(const QImage& image, int minCode) {
        const int clear = 1 << minCode;
        const int end = clear + 1;
        // The table of strings seen: (prefix code, next pixel) -> code.
        std::vector<int> table(size_t(4096) * 256, -1);
        int next = end + 1;
        int size = minCode + 1;
        m_acc = 0;
        m_accBits = 0;
        put(clear, size);
        int prefix = -1;
        for (int y = 0; y < image.height(); ++y) {
            const uchar* line = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                const int pixel = line[x];
                if (prefix < 0) {
                    prefix = pixel;
                    continue;
                }
                int& entry = table[size_t(prefix) * 256 + size_t(pixel)];
                if (entry >= 0) {
                    prefix = entry;
                    continue;
                }
                put(prefix, size);
                if (next >= 4095) {
                    // The table is full: start again, as decoders expect before code 4096.
                    put(clear, size);
                    std::fill(table.begin(), table.end(), -1);
                    next = end + 1;
                    size = minCode + 1;
                } else {
                    entry = next++;
                    // The decoder widens its codes one code later than the encoder adds them.
                    if (next > (1 << size) && size < 12)
                        ++size;
                }
                prefix = pixel;
            }
        }
        if (prefix >= 0) {
            put(prefix, size);
            if (next >= (1 << size) && size < 12)
                ++size;
        }
        put(end, size);
        if (m_accBits > 0)
            put(0, 8 - m_accBits);
        flushBlock();
    }

    QByteArray m_out;
    QByteArray m_block;
    quint32 m_acc = 0;
    int m_accBits = 0;
};

// ---------------------------------------------------------------- TIFF

// libtiff's input and output on the descriptor of the file being written, a failed write kept
// with its error number for the message.
tsize_t tiffRead(thandle_t h, tdata_t data, tsize_t size) {
    return ::read(static_cast<ReplacingFile*>(h)->handle(), data, size_t(size));
}
tsize_t tiffWrite(thandle_t h, tdata_t data, tsize_t size) {
    auto* file = static_cast<ReplacingFile*>(h);
    const char* at = static_cast<const char*>(data);
    tsize_t done = 0;
    // A write cut short is tried on until it says why.
    while (done < size) {
        const ssize_t n = ::write(file->handle(), at + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            file->failed(n < 0 ? errno : EIO);
            return -1;
        }
        done += n;
    }
    return done;
}
toff_t tiffSeek(thandle_t h, toff_t offset, int whence) {
    return toff_t(::lseek(static_cast<ReplacingFile*>(h)->handle(), off_t(offset), whence));
}
int tiffClose(thandle_t) {
    return 0; // the file closes itself when finished
}
toff_t tiffSize(thandle_t h) {
    struct stat st;
    return ::fstat(static_cast<ReplacingFile*>(h)->handle(), &st) == 0 ? toff_t(st.st_size) : 0;
}
int tiffMap(thandle_t, tdata_t*, toff_t*) {
    return 0;
}
void tiffUnmap(thandle_t, tdata_t, toff_t) {}

// RGB pages, LZW-compressed, each a directory of its own; each page is drawn only when its turn
// comes, so that a long report never holds all its pictures at once.
void writeTiff(ExportJob& job, const QString& fileName, const std::vector<const DocPage*>& pages,
               int dpi) {
    ReplacingFile& file = startFile(job, fileName);
    // Closed also when a page cannot be drawn.
    std::unique_ptr<TIFF, void (*)(TIFF*)> open(
        TIFFClientOpen(QFile::encodeName(fileName).constData(), "w", &file, tiffRead, tiffWrite,
                       tiffSeek, tiffClose, tiffSize, tiffMap, tiffUnmap),
        TIFFClose);
    TIFF* tif = open.get();
    if (!tif)
        writeFailed(fileName, text("ошибка записи TIFF"));
    bool ok = true;
    for (size_t p = 0; p < pages.size() && ok; ++p) {
        const QImage image = renderPage(*pages[p], dpi).convertToFormat(QImage::Format_RGB888);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, double(dpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, double(dpi));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        if (pages.size() > 1) {
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(p), uint16_t(pages.size()));
        }
        for (int y = 0; y < image.height() && ok; ++y)
            ok = TIFFWriteScanline(tif, const_cast<uchar*>(image.constScanLine(y)), uint32_t(y),
                                   0) >= 0;
        ok = ok && TIFFWriteDirectory(tif);
    }
    ok = TIFFFlush(tif) && ok;
    open.reset();
    if (!ok)
        file.failed(EIO); // a failure of libtiff's own, when no write failed
    file.finish();
}

} // namespace

void writeImages(ExportJob& job, ExportFormat format) {
    const int dpi = std::clamp(job.options.imageDpi, 24, 1200);
    const int count = int(job.pages.size());
    auto nameOf = [&](int i) {
        return count == 1 ? job.fileName : pageFileName(job.fileName, job.firstPage + i);
    };
    if (format == ExportFormat::Tiff && job.options.tiffMultiPage) {
        writeTiff(job, job.fileName, job.pages, dpi);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const QString name = nameOf(i);
        if (format == ExportFormat::Tiff) {
            writeTiff(job, name, {job.pages[size_t(i)]}, dpi);
            continue;
        }
        const QImage image = renderPage(*job.pages[size_t(i)], dpi);
        switch (format) {
        case ExportFormat::Gif:
            writeFile(job, name, GifWriter().encode(image));
            break;
        default: {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            const char* kind = format == ExportFormat::Jpeg  ? "JPEG"
                               : format == ExportFormat::Bmp ? "BMP"
                                                             : "PNG";
            QImageWriter writer(&buffer, kind);
            if (format == ExportFormat::Jpeg)
                writer.setQuality(std::clamp(job.options.jpegQuality, 1, 100));
            if (!writer.write(image))
                writeFailed(name, writer.errorString());
            writeFile(job, name, bytes);
            break;
        }
        }
    }
}

} // namespace brindova::report::exporting
