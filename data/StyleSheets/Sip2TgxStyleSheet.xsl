<?xml version="1.0" encoding="UTF-8"?>
<!--
  Turns a unit's XML configuration file (root VX_Config_File, one Object
  element per value) into the demo units' script: one "set" line per setting
  of the unit's own MIB module. A value the script cannot carry gives a
  "#WARNING" line instead, which the server hands back to the client.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="UTF-8"/>

  <xsl:variable name="unitModule" select="'VANTRELIX-DEMO-MIB_'"/>
  <xsl:variable name="quote">"</xsl:variable>

  <xsl:template match="/VX_Config_File">
    <xsl:text># Vantrelix unit script&#10;</xsl:text>
    <xsl:apply-templates select="Object"/>
    <xsl:text># end&#10;</xsl:text>
  </xsl:template>

  <xsl:template match="Object">
    <xsl:choose>
      <xsl:when test="not(starts-with(@Name, $unitModule))">
        <xsl:text>#WARNING </xsl:text>
        <xsl:value-of select="@Name"/>
        <xsl:text> is not a setting of the unit; left out&#10;</xsl:text>
      </xsl:when>
      <xsl:when test="contains(@Value, $quote)">
        <xsl:text>#WARNING </xsl:text>
        <xsl:value-of select="substring-after(@Name, $unitModule)"/>
        <xsl:text>: a value holding a double quote cannot be written in the script; left out&#10;</xsl:text>
      </xsl:when>
      <xsl:otherwise>
        <xsl:text>set </xsl:text>
        <xsl:value-of select="substring-after(@Name, $unitModule)"/>
        <xsl:if test="@Suffix != '0'">
          <xsl:text>[</xsl:text>
          <xsl:value-of select="@Suffix"/>
          <xsl:text>]</xsl:text>
        </xsl:if>
        <xsl:text> "</xsl:text>
        <xsl:value-of select="@Value"/>
        <xsl:text>"&#10;</xsl:text>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
