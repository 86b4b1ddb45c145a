#pragma once
// A document as the readers give it and a new project takes it: the book's facts and its text as
// chapters of paragraphs.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

struct DocChapter {
    QString title;          // empty for the text before the first heading
    QStringList paragraphs; // when the chapter has a title, the first paragraph is its spoken heading
};

struct Document {
    QString title;
    QString author;
    QString language;    // as the file states it, e.g. "en" or "de-DE"
    QByteArray cover;    // image bytes, empty when there is none
    QString coverSuffix; // "jpg", "png", "gif" or "webp"
    QByteArray encoding; // the encoding text formats were read with; empty for the others
    std::vector<DocChapter> chapters;

    int paragraphCount() const {
        int count = 0;
        for (const DocChapter& chapter : chapters) {
            count += chapter.paragraphs.size();
        }
        return count;
    }
    bool isEmpty() const { return paragraphCount() == 0; }
};
