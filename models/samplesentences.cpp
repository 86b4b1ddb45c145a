/*
 * Maps a voice's language code to a short sample sentence in that language, or to a sentence made
 * of a fallback name when the table has none. A function-local table is built once on first use.
 * sampleSentence lowers the code, keeps the part before the first hyphen or underscore and looks
 * that part up, so region and variant suffixes never change which sentence is chosen.
 */
#include "models/samplesentences.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Returns a reference to one shared table, so a lookup neither copies nor rebuilds it.
const QHash<QString, QString>& sentences() {
    // Keys are lower-case bare language codes with no region, because sampleSentence strips the
    // code to that form before looking it up; a key with an upper-case letter or a separator could
    // never match. Some codes share one sentence, such as no and nb, or cmn and zh, so either
    // spelling a voice uses finds it. As a function-local static, the table is initialised on the
    // first call, and C++11 makes that initialisation thread-safe.
    static const QHash<QString, QString> byLanguage{
        {QStringLiteral("ar"), QStringLiteral("مرحبا، هكذا يبدو صوتي. يمكنني قراءة نصوصك بصوت عال.")},
        {QStringLiteral("ca"),
         QStringLiteral("Hola, així sona la meva veu. Puc llegir els teus textos en veu alta.")},
        {QStringLiteral("cmn"), QStringLiteral("你好，这是我的声音。我可以为你朗读文字。")},
        {QStringLiteral("cs"),
         QStringLiteral("Dobrý den, takhle zní můj hlas. Mohu vám předčítat vaše texty.")},
        {QStringLiteral("cy"),
         QStringLiteral("Helo, dyma sut mae fy llais yn swnio. Gallaf ddarllen eich testunau yn uchel.")},
        {QStringLiteral("da"),
         QStringLiteral("Hej, sådan lyder min stemme. Jeg kan læse dine tekster højt.")},
        {QStringLiteral("de"),
         QStringLiteral("Hallo, so klingt meine Stimme. Ich lese Ihnen Ihre Texte gern vor.")},
        {QStringLiteral("el"),
         QStringLiteral("Γεια σας, έτσι ακούγεται η φωνή μου. Μπορώ να διαβάσω τα κείμενά σας.")},
        {QStringLiteral("en"), QStringLiteral("Hello, this is how I sound. I can read your texts aloud.")},
        {QStringLiteral("es"), QStringLiteral("Hola, así suena mi voz. Puedo leer tus textos en voz alta.")},
        {QStringLiteral("fa"),
         QStringLiteral(
             "سلام، صدای من این گونه است. می‌توانم متن‌های شما را "
             "بخوانم.")},
        {QStringLiteral("fi"), QStringLiteral("Hei, tältä ääneni kuulostaa. Voin lukea tekstisi ääneen.")},
        {QStringLiteral("fr"),
         QStringLiteral("Bonjour, voici ma voix. Je peux lire vos textes à voix haute.")},
        {QStringLiteral("hi"), QStringLiteral("नमस्ते, मेरी आवाज़ ऐसी सुनाई देती है। मैं आपके पाठ पढ़ सकता हूँ।")},
        {QStringLiteral("hu"), QStringLiteral("Jó napot, így szól a hangom. Felolvasom a szövegeit.")},
        {QStringLiteral("is"),
         QStringLiteral("Halló, svona hljómar röddin mín. Ég get lesið textana þína upphátt.")},
        {QStringLiteral("it"),
         QStringLiteral("Ciao, questa è la mia voce. Posso leggere i tuoi testi ad alta voce.")},
        {QStringLiteral("ja"), QStringLiteral("こんにちは、これが私の声です。あなたの文章を読み上げます。")},
        {QStringLiteral("ka"), QStringLiteral("გამარჯობა, ასე ჟღერს ჩემი ხმა.")},
        {QStringLiteral("kk"), QStringLiteral("Сәлеметсіз бе, менің дауысым осылай естіледі.")},
        {QStringLiteral("ko"), QStringLiteral("안녕하세요, 이것이 제 목소리입니다.")},
        {QStringLiteral("lb"), QStringLiteral("Moien, esou klénkt meng Stëmm.")},
        {QStringLiteral("ne"), QStringLiteral("नमस्ते, मेरो आवाज यस्तो सुनिन्छ।")},
        {QStringLiteral("nl"), QStringLiteral("Hallo, zo klinkt mijn stem. Ik lees je teksten graag voor.")},
        {QStringLiteral("no"),
         QStringLiteral("Hei, slik høres stemmen min ut. Jeg kan lese tekstene dine høyt.")},
        {QStringLiteral("nb"),
         QStringLiteral("Hei, slik høres stemmen min ut. Jeg kan lese tekstene dine høyt.")},
        {QStringLiteral("pl"),
         QStringLiteral("Dzień dobry, tak brzmi mój głos. Mogę czytać twoje teksty na głos.")},
        {QStringLiteral("pt"),
         QStringLiteral("Olá, esta é a minha voz. Posso ler os seus textos em voz alta.")},
        {QStringLiteral("ro"),
         QStringLiteral("Bună ziua, așa sună vocea mea. Vă pot citi textele cu voce tare.")},
        {QStringLiteral("ru"),
         QStringLiteral("Здравствуйте, так звучит мой голос. Я могу читать ваши тексты вслух.")},
        {QStringLiteral("sk"), QStringLiteral("Dobrý deň, takto znie môj hlas. Môžem vám čítať vaše texty.")},
        {QStringLiteral("sl"), QStringLiteral("Pozdravljeni, tako zveni moj glas.")},
        {QStringLiteral("sr"), QStringLiteral("Здраво, овако звучи мој глас.")},
        {QStringLiteral("sv"), QStringLiteral("Hej, så här låter min röst. Jag kan läsa dina texter högt.")},
        {QStringLiteral("sw"), QStringLiteral("Habari, hivi ndivyo sauti yangu inavyosikika.")},
        {QStringLiteral("tr"),
         QStringLiteral("Merhaba, sesim böyle duyuluyor. Metinlerinizi sesli okuyabilirim.")},
        {QStringLiteral("uk"),
         QStringLiteral("Привіт, так звучить мій голос. Я можу читати ваші тексти вголос.")},
        {QStringLiteral("vi"), QStringLiteral("Xin chào, đây là giọng nói của tôi.")},
        {QStringLiteral("yue"), QStringLiteral("你好，呢個係我嘅聲音。")},
        {QStringLiteral("zh"), QStringLiteral("你好，这是我的声音。我可以为你朗读文字。")},
    };
    return byLanguage;
}

} // namespace

// Worked through: "en-gb-x-rp" becomes "en" and finds the English entry; "PT_br" becomes "pt"; a
// code such as "eo" with fallbackName "Esperanto" is not in the table and yields "Esperanto.".
QString sampleSentence(const QString& lang, const QString& fallbackName) {
    // "de_DE", "en-us", "en-gb-x-rp": the language is the part before the first separator.
    const QString language = lang.toLower().section(QRegularExpression(QStringLiteral("[-_]")), 0, 0);
    // An empty lang gives an empty language, which no key matches, so it goes to the fallback.
    const auto it = sentences().find(language);
    if (it != sentences().end()) {
        return it.value();
    }
    // The fallback ends the name with a full stop; when fallbackName is empty as well, the result
    // is "Hello.".
    return fallbackName.isEmpty() ? QStringLiteral("Hello.") : fallbackName + QLatin1Char('.');
}
