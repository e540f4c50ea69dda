<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>mainWindow</name>
    <message numerus="yes">
        <source>%n file(s) deleted from recycle bin.</source>
        <translation>
            <numerusform>%n file deleted from recycle bin.</numerusform>
            <numerusform>%n files deleted from recycle bin.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n temporary file(s) deleted.</source>
        <translation>
            <numerusform>%n temporary file deleted.</numerusform>
            <numerusform>%n temporary files deleted.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>optionsWindow</name>
    <message numerus="yes">
        <source>%n file(s) deleted from recycle bin.</source>
        <translation>
            <numerusform>%n file deleted from recycle bin.</numerusform>
            <numerusform>%n files deleted from recycle bin.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n temporary file(s) deleted.</source>
        <translation>
            <numerusform>%n temporary file deleted.</numerusform>
            <numerusform>%n temporary files deleted.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>statsWindow</name>
    <message numerus="yes">
        <source>%n byte(s)</source>
        <translation>
            <numerusform>%n byte</numerusform>
            <numerusform>%n bytes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) deleted for</source>
        <translation>
            <numerusform>%n file deleted for</numerusform>
            <numerusform>%n files deleted for</numerusform>
        </translation>
    </message>
</context>
</TS>
