# PeFile: the export and import tables of a 64-bit Windows image, read from
# its headers, so the checks do not depend on how one binutils release
# prints them.
package PeFile;
use strict;
use warnings;

# Dies with `$file: message` on anything that is not a well-formed PE32+ image.
sub new {
  my ($class, $file) = @_;
  open(my $fh, '<:raw', $file) or die "$file: cannot open: $!\n";
  my $self = bless { file => $file, pe => do { local $/; <$fh> } }, $class;
  close $fh;
  my $header = $self->at('V', 0x3c, 4);
  $self->bad('not a PE file') unless $self->at('a4', $header, 4) eq "PE\0\0";
  my ($machine, $sections, $optional_size, $characteristics) = $self->at('v v x12 v v', $header + 4, 20);
  $self->bad(sprintf('machine 0x%04x, not x86-64', $machine)) unless $machine == 0x8664;
  my $optional = $header + 24;
  $self->bad('not a PE32+ image') unless $self->at('v', $optional, 2) == 0x20b;
  @$self{qw(sections optional characteristics)} = ($sections, $optional, $characteristics);
  $self->{directories} = $self->at('V', $optional + 108, 4);
  $self->{section_table} = $optional + $optional_size;
  return $self;
}

sub bad { my $self = shift; die "$self->{file}: @_\n" }
sub is_dll { return $_[0]{characteristics} & 0x2000 }

sub at {
  my ($self, $template, $offset, $size) = @_;
  $self->bad("truncated at offset $offset") if $offset < 0 || $offset + $size > length $self->{pe};
  return unpack($template, substr($self->{pe}, $offset, $size));
}

# A relative virtual address as an offset in the file, through the section holding it.
sub offset_of {
  my ($self, $rva) = @_;
  for my $i (0 .. $self->{sections} - 1) {
    my ($virtual_size, $address, $raw_size, $raw) = $self->at('x8 V V V V', $self->{section_table} + 40 * $i, 40);
    my $size = $virtual_size > $raw_size ? $virtual_size : $raw_size;
    return $raw + $rva - $address if $rva >= $address && $rva < $address + $size;
  }
  $self->bad(sprintf('address 0x%x is in no section', $rva));
}

sub string_at {
  my ($self, $rva) = @_;
  my $offset = $self->offset_of($rva);
  my $end = index($self->{pe}, "\0", $offset);
  $self->bad("unterminated name at offset $offset") if $end < 0;
  return substr($self->{pe}, $offset, $end - $offset);
}

sub directory {
  my ($self, $index) = @_;
  return (0, 0) if $index >= $self->{directories};
  return $self->at('V V', $self->{optional} + 112 + 8 * $index, 8);
}

# The exported names; dies when a function has no name.
sub exports {
  my ($self) = @_;
  my ($rva) = $self->directory(0);
  return () unless $rva;
  my ($functions, $names, $name_table) = $self->at('x20 V V x4 V', $self->offset_of($rva), 40);
  $self->bad("$functions exported functions for $names names") if $functions != $names;
  return map { $self->string_at($self->at('V', $self->offset_of($name_table) + 4 * $_, 4)) } 0 .. $names - 1;
}

# Imported DLLs (upper case) to the functions taken from each, by name or
# as "#ordinal", direct and delay-loaded alike.
sub imports {
  my ($self) = @_;
  my %imports;
  # [directory, descriptor size, offset of the DLL name, offset of the name table]
  for ([1, 20, 12, 0], [13, 32, 4, 16]) {
    my ($index, $entry_size, $name_field, $table_field) = @$_;
    my ($rva) = $self->directory($index);
    next unless $rva;
    for (my $entry = $self->offset_of($rva); ; $entry += $entry_size) {
      last if $self->at("a$entry_size", $entry, $entry_size) eq "\0" x $entry_size;
      my $functions = $imports{uc $self->string_at($self->at('V', $entry + $name_field, 4))} //= [];
      my $table = $self->at('V', $entry + $table_field, 4) or next;
      for (my $thunk = $self->offset_of($table); ; $thunk += 8) {
        my ($low, $high) = $self->at('V V', $thunk, 8);
        last if !$low && !$high;
        push @$functions, $high & 0x80000000 ? "#" . ($low & 0xffff) : $self->string_at($low + 2);
      }
    }
  }
  return \%imports;
}

1;
