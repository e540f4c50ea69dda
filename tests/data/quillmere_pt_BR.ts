<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>mainWindow</name>
    <message>
        <source>Help</source>
        <comment>Main menu.</comment>
        <translation>Ajuda</translation>
    </message>
</context>
</TS>
